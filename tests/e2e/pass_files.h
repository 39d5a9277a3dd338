#ifndef QUILLET_TESTS_E2E_PASS_FILES_H_
#define QUILLET_TESTS_E2E_PASS_FILES_H_

// The user directory of a board as a pass of the real program leaves it,
// looked at from outside: the names of the pass's own files, the state of
// the directory to compare before and after a pass, and a watch on the new
// USERS.BBS while the pass writes it under its own name. POSIX only.

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/own_files.h"
#include "support/spawn.h"
#include "support/test_env.h"

namespace quillet::testing {

// Waits until the pass has written `bytes` of its new USERS.BBS, which it
// writes as USERS.QNW beside the live file: true, with the pass still
// running. False when it ended first, with its code (as WaitFor gives it)
// in `*code`.
inline bool WaitForNewFile(Process pass, const std::string& userDir, uint64_t bytes, int* code) {
  const std::string fresh = userDir + "/USERS.QNW";
  while (!Ended(pass, code)) {
    struct stat st {};
    if (stat(fresh.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) >= bytes) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return false;
}

// Every name in a directory with the file it leads to (its inode) and its
// bytes, kept to compare with the directory later: a name that is gone, new,
// spelled otherwise, another file or other bytes is a change. A name that
// leads to a file under another inode with the same bytes is a change too:
// a file the undo puts back must be the very file the board had.
class DirState {
 public:
  // `skip`: names not looked at (the program's link, a log the run writes).
  explicit DirState(std::string dir, std::set<std::string> skip = {})
      : dir_(std::move(dir)), skip_(std::move(skip)) {
    for (const std::string& name : Names()) {
      Entry& e = entries_[name];
      e.kind = Kind(name, &e.inode);
      if (e.kind == "file") e.bytes = ReadFile(dir_ + "/" + name);
    }
  }

  // What differs now, one line for each name ("USERS.BBS: other bytes").
  // A lock file that a pass made, empty, where there was none is no change:
  // every pass takes its lock before it looks at anything.
  std::vector<std::string> Changes() const {
    std::vector<std::string> out;
    std::set<std::string> now = Names();
    for (const auto& [name, was] : entries_) {
      if (!now.count(name)) {
        out.push_back(name + ": gone");
        continue;
      }
      uint64_t inode = 0;
      std::string kind = Kind(name, &inode);
      if (kind != was.kind) {
        out.push_back(name + ": " + was.kind + ", now " + kind);
      } else if (inode != was.inode) {
        out.push_back(name + ": another file");
      } else if (kind == "file" && ReadFile(dir_ + "/" + name) != was.bytes) {
        out.push_back(name + ": other bytes");
      }
    }
    for (const std::string& name : now) {
      if (entries_.count(name)) continue;
      uint64_t inode = 0;
      if (name == "QUILLET.LCK" && Kind(name, &inode) == "file" &&
          ReadFile(dir_ + "/" + name).empty()) {
        continue;
      }
      out.push_back(name + ": new");
    }
    return out;
  }

  const std::string& Bytes(const std::string& name) const { return entries_.at(name).bytes; }

 private:
  struct Entry {
    std::string kind;
    uint64_t inode = 0;
    std::string bytes;
  };

  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      std::string name = e.path().filename().string();
      if (!skip_.count(name)) names.insert(name);
    }
    return names;
  }

  std::string Kind(const std::string& name, uint64_t* inode) const {
    struct stat st {};
    if (lstat((dir_ + "/" + name).c_str(), &st) != 0) return "gone";
    *inode = static_cast<uint64_t>(st.st_ino);
    if (S_ISLNK(st.st_mode)) return "link";
    if (S_ISDIR(st.st_mode)) return "directory";
    return S_ISREG(st.st_mode) ? "file" : "no file";
  }

  std::string dir_;
  std::set<std::string> skip_;
  std::map<std::string, Entry> entries_;
};

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_E2E_PASS_FILES_H_
