// bbsfile diff: the user bases of two boards, or a board's backups against
// its user files, compared user by user.

#include <initializer_list>
#include <string>
#include <vector>

#include "args.h"
#include "board_dir.h"
#include "commands.h"
#include "compare.h"
#include "file_io.h"
#include "host/records.h"
#include "record_reader.h"
#include "tool_error.h"

namespace quillet::bbsfile {

int Diff(const Invocation& in) {
  Env& env = in.env;
  const std::vector<std::string>& args = in.args;
  std::ostream& out = in.out;
  ParsedArgs a = ParseArgs(args, {}, {"--backup", "--summary", "--dosbox"});
  const bool dosbox = a.Has("--dosbox");
  std::string userDirA, userDirB;
  UserBaseFiles filesA, filesB;
  if (a.Has("--backup")) {
    if (a.positional.size() != 1) throw ToolError("diff --backup wants one directory");
    userDirA = userDirB = LocateBoard(env, a.positional[0], dosbox).userDir;
    filesA = BackupFiles();
  } else {
    if (a.positional.size() != 2) throw ToolError("diff wants two directories");
    userDirA = LocateBoard(env, a.positional[0], dosbox).userDir;
    userDirB = LocateBoard(env, a.positional[1], dosbox).userDir;
  }
  UserBasePaths pa{InDir(userDirA, filesA.users), InDir(userDirA, filesA.ext)};
  UserBasePaths pb{InDir(userDirB, filesB.users), InDir(userDirB, filesB.ext)};
  // Both are opened before anything is shown, as ever: a missing file is
  // an error with no half-printed comparison before it.
  for (const UserBasePaths* p : {&pa, &pb}) {
    RecordReader users(env, p->users, kUserRecordSize);
    RecordReader ext(env, p->ext, kExtUserRecordSize);
  }
  out << "A: " << pa.users << " + " << pa.ext << "\n";
  out << "B: " << pb.users << " + " << pb.ext << "\n";
  return CompareUserBases(env, pa, pb, out, a.Has("--summary")) ? 1 : 0;
}

}  // namespace quillet::bbsfile
