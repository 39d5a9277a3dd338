#ifndef QUILLET_TESTS_RELIABILITY_REAL_BOARD_H_
#define QUILLET_TESTS_RELIABILITY_REAL_BOARD_H_

// Boards made by bbsfile for the real program, POSIX only: made once,
// copied for each trial, a caller the board registers appended to its user
// files, and the files compared byte for byte without holding them in
// memory (a board of 100,000 users is 173 MB).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/records.h"
#include "support/bbs_tree.h"
#include "support/board.h"
#include "support/board_pass.h"
#include "support/command.h"
#include "support/spawn.h"
#include "support/test_env.h"

namespace quillet::testing {

// What a test of the real program needs that a build may lack: empty when
// it is all there, else why the test is skipped.
inline std::string RealProgramMissing() {
#ifndef QUILLET_BBSFILE
  return "this build has no bbsfile to make boards with";
#else
  if (!CanRunCommands()) return "no way to start programs here";
  return "";
#endif
}

// The files of a board made by `bbsfile make`, the user directory its own.
inline const std::vector<std::string> kBoardFiles = {"CONFIG.PRO", "QUILLET.INI", "TEMPLATE.PB",
                                                     "USERS.BBS", "USERSPB.BBS"};

// A copy of the board files of `from` in `to` (made), with the program
// beside them. The user files may come from other boards: `users` and
// `exts` name them when not empty. The board must name its user directory
// by a drive (`bbsfile make --drive U`) that QUILLET.INI maps: the copy's
// QUILLET.INI maps it, and whatever else it names in `from`, to `to`.
inline void CopyBoard(const std::string& from, const std::string& to, const std::string& users = "",
                      const std::string& exts = "") {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  for (const std::string& name : kBoardFiles) {
    std::string source = from + "/" + name;
    if (name == "USERS.BBS" && !users.empty()) source = users;
    if (name == "USERSPB.BBS" && !exts.empty()) source = exts;
    if (name == "QUILLET.INI") {
      std::string ini = ReadFile(source);
      for (size_t at = ini.find(from); at != std::string::npos; at = ini.find(from, at)) {
        ini.replace(at, from.size(), to);
        at += to.size();
      }
      WriteFile(to + "/" + name, ini);
      continue;
    }
    fs::copy_file(source, to + "/" + name, fs::copy_options::overwrite_existing);
  }
  InstallProgram(QUILLET_BINARY, to);
}

// `quillet V` on the board in `dir` (its own user directory), to the end;
// its console goes to `output`.
inline int PassOn(const std::string& dir, const std::string& output = "") {
  return WaitFor(Spawn(PassSpec(dir, dir, output)));
}

// A caller the board registers during the day: one new user record at the
// end of USERS.BBS and one extended record at the end of USERSPB.BBS, as the
// board writes them. The user waits for validation at level 5.
struct Caller {
  std::string name;
  std::string user;  // 1016 bytes
  std::string ext;   // 711 bytes
};

inline Caller MakeCaller(const std::string& name, uint32_t seed) {
  return {name, Bytes(std::vector<UserRecord>{MakeUser(UserSpec(name, 5), seed)}),
          Bytes(std::vector<ExtUserRecord>{MakeExt(seed)})};
}

// Appends `bytes` to the file at `path` as the board does: in place, at its end.
inline bool AppendTo(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && ok;
}

inline bool Register(const std::string& dir, const Caller& c) {
  return AppendTo(dir + "/USERS.BBS", c.user) && AppendTo(dir + "/USERSPB.BBS", c.ext);
}

// Whether the file at `path` holds the bytes of the file at `base` followed
// by `tail`, read in pieces.
inline bool FileIs(const std::string& path, const std::string& base, const std::string& tail = "") {
  namespace fs = std::filesystem;
  std::error_code e1, e2;
  uint64_t size = fs::file_size(path, e1), baseSize = fs::file_size(base, e2);
  if (e1 || e2 || size != baseSize + tail.size()) return false;
  std::ifstream a(path, std::ios::binary), b(base, std::ios::binary);
  std::vector<char> x(1 << 20), y(1 << 20);
  for (uint64_t left = baseSize; left > 0;) {
    auto n = static_cast<std::streamsize>(std::min<uint64_t>(left, x.size()));
    if (!a.read(x.data(), n) || !b.read(y.data(), n)) return false;
    if (std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) != 0) return false;
    left -= static_cast<uint64_t>(n);
  }
  std::string end(tail.size(), '\0');
  if (!tail.empty() && !a.read(end.data(), static_cast<std::streamsize>(end.size()))) return false;
  return end == tail;
}

// The last `n` bytes of the file at `path` (fewer where it is shorter).
inline std::string LastBytes(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  auto size = static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0));
  size_t take = std::min(n, size);
  in.seekg(static_cast<std::streamoff>(size - take));
  std::string out(take, '\0');
  in.read(out.data(), static_cast<std::streamsize>(take));
  return out;
}

// A board as bbsfile made it and as one clean pass left it, and, for each
// pair of user files a pass killed on it can leave (each the old or the new
// one), the board with that pair and a caller registered after, once the
// next pass has run: its USERS.BBS and USERSPB.BBS are what that pass
// makes, its USERS.BAK and USERSPB.BAK the files it read.
struct CallerRefs {
  std::string old;
  std::string fresh;
  std::string after[2][2];  // [USERS.BBS the new one][USERSPB.BBS the new one]
};

// Makes them under `root` with `bbsfile make`, `args` and a drive for the
// user directory, so that the board can be copied: empty, or what went wrong.
inline std::string MakeCallerRefs(const std::string& root, std::vector<std::string> args,
                                  const Caller& caller, CallerRefs* refs) {
  refs->old = root + "/old";
  refs->fresh = root + "/new";
  args.insert(args.end(), {"--drive", "U"});
  std::string made = MakeBoardIn(refs->old, args);
  if (!made.empty()) return made;
  CopyBoard(refs->old, refs->fresh);
  if (int code = PassOn(refs->fresh, root + "/new.txt")) {
    return "the clean pass ended with " + std::to_string(code) + ": " + ReadFile(root + "/new.txt");
  }
  for (int u = 0; u < 2; ++u) {
    for (int x = 0; x < 2; ++x) {
      std::string dir = root + "/after" + std::to_string(u) + std::to_string(x);
      CopyBoard(refs->old, dir, (u ? refs->fresh : refs->old) + "/USERS.BBS",
                (x ? refs->fresh : refs->old) + "/USERSPB.BBS");
      if (!Register(dir, caller)) return "cannot append to the user files of " + dir;
      if (int code = PassOn(dir, dir + ".txt")) {
        return "the pass after the caller ended with " + std::to_string(code) + ": " +
               ReadFile(dir + ".txt");
      }
      refs->after[u][x] = dir;
    }
  }
  return "";
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_RELIABILITY_REAL_BOARD_H_
