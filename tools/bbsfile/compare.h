#ifndef QUILLET_TOOLS_BBSFILE_COMPARE_H_
#define QUILLET_TOOLS_BBSFILE_COMPARE_H_

// Two user bases compared user by user: what diff shows and what preview
// reports of the pass it ran.

#include <ostream>
#include <string>

#include "host/board_names.h"
#include "platform/env.h"

namespace quillet::bbsfile {

// Names of the files that make up a user base in a directory.
struct UserBaseFiles {
  std::string users{kUsersName};
  std::string ext{kExtName};
};
// The backups the last pass left.
inline UserBaseFiles BackupFiles() {
  return {std::string(kUsersBackupName), std::string(kExtBackupName)};
}

// The paths of the two files of one user base.
struct UserBasePaths {
  std::string users;
  std::string ext;
};
// Compares user base `a` with `b` user by user, as `diff` shows it (only
// the counts with `summary`); true when they differ. A file that cannot be
// read is a ToolError.
bool CompareUserBases(Env& env, const UserBasePaths& a, const UserBasePaths& b, std::ostream& out,
                      bool summary);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_COMPARE_H_
