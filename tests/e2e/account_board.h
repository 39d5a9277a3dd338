#ifndef QUILLET_TESTS_E2E_ACCOUNT_BOARD_H_
#define QUILLET_TESTS_E2E_ACCOUNT_BOARD_H_

// A board that belongs to another account than root's, for root's pass to
// run on, beside a file of root's alone that the board's account must not
// reach through root's pass: made by bbsfile, given wholly to `nobody`
// (65534:65534), the directories above it searchable. POSIX only, root only.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/board.h"
#include "support/test_env.h"

namespace quillet::testing {

inline constexpr uid_t kBoardUid = 65534;
inline constexpr gid_t kBoardGid = 65534;

// What the board's account puts at a name of the board.
enum class Planted { kLinkToVictim, kFifo, kDirectory };

inline const char* PlantedName(Planted p) {
  switch (p) {
    case Planted::kLinkToVictim:
      return "a link to root's file";
    case Planted::kFifo:
      return "a FIFO";
    case Planted::kDirectory:
      return "a directory";
  }
  return "?";
}

// Every entry under `dir` but those under `skip`, each with its kind,
// owner, mode and bytes (a link: its target), by its path below `dir`.
inline std::map<std::string, std::string> TreeState(const std::string& dir,
                                                    const std::string& skip) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> state;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string path = it->path().string();
    if (path == skip) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
                       std::to_string(st.st_mode) + " ";
    if (S_ISLNK(st.st_mode)) {
      what += "link to " + fs::read_symlink(path).string();
    } else if (S_ISREG(st.st_mode)) {
      what += ReadFile(path);
    }
    state[path.substr(dir.size())] = what;
  }
  return state;
}

// The paths whose entry differs between two TreeStates: gone, new or changed.
inline std::vector<std::string> ChangedPaths(const std::map<std::string, std::string>& before,
                                             const std::map<std::string, std::string>& after) {
  std::vector<std::string> changed;
  for (const auto& [path, what] : before) {
    auto now = after.find(path);
    if (now == after.end()) {
      changed.push_back(path + ": gone");
    } else if (now->second != what) {
      changed.push_back(path + ": changed");
    }
  }
  for (const auto& [path, what] : after) {
    if (!before.count(path)) changed.push_back(path + ": new");
  }
  return changed;
}

struct AccountBoard {
  explicit AccountBoard(std::vector<std::string> makeArgs) : board(std::move(makeArgs)) {
    namespace fs = std::filesystem;
    // mkdtemp makes the test's directory root's alone; the account must
    // reach its board through it, and only through it.
    fs::permissions(board.t.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    Give(board.dir);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(board.dir)) {
      Give(e.path().string());
    }
    fs::create_directory(vault);
    fs::permissions(vault, fs::perms::owner_all);
    WriteFile(victim, kVictimBytes);
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
  }

  // The entry at `path` becomes the board account's (a link itself, not
  // its target).
  static void Give(const std::string& path) {
    ASSERT_EQ(lchown(path.c_str(), kBoardUid, kBoardGid), 0) << path;
  }

  // Puts `what` at `name` in the board's directory, as the board's account
  // would, in place of whatever is there.
  void Plant(const std::string& name, Planted what) const {
    namespace fs = std::filesystem;
    const std::string path = board.dir + "/" + name;
    fs::remove(path);
    switch (what) {
      case Planted::kLinkToVictim:
        fs::create_symlink(victim, path);
        break;
      case Planted::kFifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
        break;
      case Planted::kDirectory:
        fs::create_directory(path);
        break;
    }
    Give(path);
  }

  // The test's directory but the board's: the victim, its directory, the
  // board as made. A pass of the board must change nothing there.
  std::map<std::string, std::string> Outside() const {
    return TreeState(board.t.path(), board.dir);
  }

  // The victim as root left it: its bytes, owner and mode.
  bool VictimIntact() const {
    struct stat st {};
    return lstat(victim.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 &&
           st.st_gid == 0 && (st.st_mode & 07777) == 0600 && ReadFile(victim) == kVictimBytes;
  }

  // Names of the board's files that hold the victim's bytes (a copy of it).
  std::vector<std::string> VictimCopies() const {
    std::vector<std::string> copies;
    for (const auto& e : std::filesystem::directory_iterator(board.dir)) {
      const std::string path = e.path().string();
      struct stat st {};
      if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ReadFile(path).find(kVictimBytes) != std::string::npos) {
        copies.push_back(e.path().filename().string());
      }
    }
    return copies;
  }

  static constexpr const char* kVictimBytes = "root's own, not the board's: 4f1c9a\n";

  MadeBoard board;
  std::string vault = board.t / "vault";
  std::string victim = vault + "/victim";
};

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_E2E_ACCOUNT_BOARD_H_
