#ifndef QUILLET_TESTS_RELIABILITY_LIVE_FILES_H_
#define QUILLET_TESTS_RELIABILITY_LIVE_FILES_H_

// What a user directory holds after a crash, a failure or a pass, looked at
// from outside, against the board's user files before the pass ("old") and
// those of one clean pass over them ("new"). A pass writes only names of its
// own until it puts its new files in place, each in one step, so at every
// moment each live name holds a whole file, the old or the new, and a
// backup that is there is a whole file too.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/fault_env.h"
#include "support/own_files.h"
#include "support/test_env.h"
#include "validate/board.h"
#include "validate/harness.h"
#include "validate/marker.h"
#include "validate/outcome.h"
#include "validate/user_files.h"

namespace quillet::testing {

// Each live name holds a whole file, the old or the new, byte for byte: 0,
// or the Outcome that says what is wrong. On a file system without second
// names the live name is missing between the old file's move to the backup
// and the new file's move in place, a window the commit record names: the
// next pass ends it.
inline int LiveWhole(const std::string& dir, const Files& old, const Files& fresh) {
  std::string marker = ReadFile(dir + "/" + std::string(kMarkerName));
  auto whole = [&](std::string_view name, const std::string& o, const std::string& n) {
    std::string path = dir + "/" + std::string(name);
    bool window = marker.find(std::string(name) + " RENAME ") != std::string::npos &&
                  marker.find("\r\nCOMMIT\r\n") != std::string::npos;
    if (!FileExists(path)) return window ? 0 : static_cast<int>(kLiveNameMissing);
    std::string bytes = ReadFile(path);
    return bytes == o || bytes == n ? 0 : static_cast<int>(kLiveNotWhole);
  };
  int users = whole(kUsersFile.live, old.users, fresh.users);
  return users != 0 ? users : whole(kExtFile.live, old.exts, fresh.exts);
}

// A backup that is there is a whole file: the old one, or the new one
// where a pass over a finished pass's result made it.
inline bool BackupsComplete(const std::string& dir, const Files& old, const Files& fresh) {
  auto ok = [&](std::string_view name, const std::string& o, const std::string& n) {
    std::string path = dir + "/" + std::string(name);
    if (!FileExists(path)) return true;
    std::string bytes = ReadFile(path);
    return bytes == o || bytes == n;
  };
  return ok(kUsersFile.backup, old.users, fresh.users) && ok(kExtFile.backup, old.exts, fresh.exts);
}

// After a kill or a power loss: each live name whole, no incomplete backup.
inline int AfterCrash(const std::string& dir, const Files& old, const Files& fresh) {
  if (int live = LiveWhole(dir, old, fresh)) return live;
  return BackupsComplete(dir, old, fresh) ? 0 : static_cast<int>(kIncompleteBackup);
}

// Whether a write lands in a file of the board's: a live file or a backup.
// A pass writes only to files of its own until it puts them in place.
inline bool BoardFile(const std::string& path) {
  std::string name = UpperCase(path.substr(path.find_last_of("\\/") + 1));
  return name == kUsersFile.live || name == kExtFile.live || name.ends_with(".BAK");
}

// Watches a run on `env`: after every operation that changes which files
// exist each live name of `dir` holds a whole file and no backup is an
// incomplete one, and nothing may write to a live file or a backup. The
// first broken rule (an Outcome) goes to `*broken`.
inline void WatchBoard(FaultEnv& env, const std::string& dir, const Files& old, const Files& fresh,
                       int* broken) {
  env.afterOp = [&env, dir, &old, &fresh, broken](Op op) {
    if (*broken != 0) return;
    bool writes = op == Op::kWrite || op == Op::kCopy;
    if (writes && BoardFile(env.lastPath())) *broken = kIncompleteBackup;
    if (op != Op::kRename && op != Op::kDelete && op != Op::kCreate && op != Op::kLink) return;
    if (*broken == 0) *broken = AfterCrash(dir, old, fresh);
  };
}

// The log lines ("<mark> <message>") of the last run in the log `logText`,
// from its first line on.
inline std::vector<std::string> LastRunOf(const std::string& logText) {
  std::vector<std::string> all = LogMessages(logText);
  auto begin = std::find(all.rbegin(), all.rend(), "+ Begin, Quillet v1.00");
  if (begin == all.rend()) return {};
  return std::vector<std::string>(std::prev(begin.base()), all.end());
}

// What a run said of what an earlier pass left: its lines after "Running
// Validator" and before it opens the first user file.
inline std::vector<std::string> AboutTheLastPassIn(const std::vector<std::string>& run) {
  auto from = std::find(run.begin(), run.end(), "+ Running Validator");
  auto to = std::find(from, run.end(), "# Opening to read: USERS.BAK");
  if (from == run.end() || to == run.end()) return {"(the pass did not reach its files)"};
  return std::vector<std::string>(from + 1, to);
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_RELIABILITY_LIVE_FILES_H_
