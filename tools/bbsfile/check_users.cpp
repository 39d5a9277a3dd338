// Section 4 of bbsfile check: the user-files directory CONFIG.PRO names,
// its files, the lock and the marker of the pass, and the waiting users by
// level.

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "check_listing.h"
#include "check_parts.h"
#include "check_run.h"
#include "host/board_names.h"
#include "host/records.h"
#include "log/fatal_exit.h"
#include "platform/env.h"
#include "platform/failure.h"
#include "text.h"
#include "validate/pass_lock.h"
#include "validate/pass_step.h"
#include "validate/user_files.h"

namespace quillet::bbsfile {

namespace {

// Why the records of the user files could not be read: a file that is in
// neither of its names, or one the pass may not open for writing.
void WarnUserFiles(Context& c) {
  const std::string& dir = c.f.userDir;
  std::string where = Arrow(c.workDir, c.env.drives(), dir);
  struct Pair {
    const std::string& source;
    const char* live;
    std::string_view backup;
  };
  for (const Pair& p : {Pair{c.f.usersSource, "USERS.BBS", kUsersBackupName},
                        Pair{c.f.extSource, "USERSPB.BBS", kExtBackupName}}) {
    if (p.source.empty()) continue;  // the pass ends before it opens them
    std::unique_ptr<File> f;
#ifdef _WIN32
    // The code alone does not tell a file another program holds.
    SetLastFailureReason("");
#endif
    Code code = c.env.Open(dir + p.source, OpenMode::kReadWrite, &f);
#ifdef _WIN32
    const std::string reason = LastFailureReason();
#endif
    if (code == kOk) {
      (void)f->Close();
      if (p.source != p.live && !c.f.marker) {
        c.l.Warn(std::string(p.live) + " is not there: the pass would rebuild it from the old " +
                 std::string(p.backup) + "; put the board's " + p.live +
                 " back first if that backup is not what you want");
      }
    } else if (code == kFileNotFound) {
      c.l.WarnFailure(RunStep::kUserFiles,
                      "neither " + std::string(p.live) + " nor " + std::string(p.backup) +
                          " is in the user-files directory " + where +
                          ", so the pass ends with code 2: make CONFIG.PRO's user-files path "
                          "(and the [DRIVES] entry of its drive) name the directory that holds "
                          "the board's user files");
#ifdef _WIN32
    } else if (reason == kInUse) {
      c.l.WarnFailure(RunStep::kUserFiles, p.source + " is " + kInUse +
                                               " (a node has it open), so the pass ends with "
                                               "code " +
                                               std::to_string(code) +
                                               ": run the pass when no node has it open");
    } else if (WriteRefusal(ResolveDos(c.workDir, c.env.drives(), dir + p.source, false).native,
                            false) != 0) {
      // Its read-only attribute has its warning with the file's line.
#endif
    } else {
      c.l.WarnFailure(RunStep::kUserFiles,
                      p.source + " cannot be opened for reading and writing (" + CodeText(code) +
                          "), so the pass ends with code " + std::to_string(code) +
                          ": give the account that runs the pass write access to it");
    }
  }
}

// The extended file's bytes past the last whole user: the pass keeps them
// unchanged, but they often mean a user file cut short.
void WarnExtPastUsers(Context& c) {
  const Outcome& f = c.f;
  uint64_t end = f.usersBytes / kUserRecordSize * kExtUserRecordSize;
  if (f.extSource.empty() || f.extBytes <= end) return;
  uint64_t past = f.extBytes - end;
  uint64_t whole = past / kExtUserRecordSize;
  std::string what = std::to_string(whole) + (whole == 1 ? " record" : " records");
  if (past % kExtUserRecordSize) {
    what += " and a part record of " + std::to_string(past % kExtUserRecordSize) + " bytes";
  }
  c.l.Warn(f.extSource + " holds " + std::to_string(past) + " bytes (" + what +
           ") past the last user of " + f.usersSource +
           ": the pass keeps them unchanged at the end of the new USERSPB.BBS; if " +
           f.usersSource + " was cut short, put a whole copy back before the pass");
}

// A file the pass opens that this account may not: it is the pass's account
// that counts, so the file must belong to the board as USERS.BBS does.
bool MayOpen(Env& env, const std::string& path, Code* code) {
  std::unique_ptr<File> f;
  *code = env.Open(path, OpenMode::kReadWrite, &f);
  if (*code == kOk) (void)f->Close();
  return *code != kAccessDenied;
}

// The pass's own files an unfinished pass left: the next pass's to finish
// or clear, so no warning.
void ShowLeftOvers(Context& c) {
  Listing& l = c.l;
  for (const UserFileNames* n : {&kUsersFile, &kExtFile}) {
    for (std::string_view own : {n->fresh, n->keep}) {
      EntryInfo e;
      if (c.env.Inspect(c.f.userDir + std::string(own), &e) == kOk && e.exists) {
        l.Line("left over",
               std::string(own) + (c.f.committed ? ", a file of a pass that was putting its new "
                                                   "files in place: the next quillet V finishes "
                                                   "that pass"
                                                 : ", a file of an unfinished pass: the next "
                                                   "quillet V removes it"));
      }
    }
  }
}

// The waiting users of each level, and the template VALPATH gives them.
void ShowWaitingUsers(Context& c) {
  Listing& l = c.l;
  l.Line("waiting users",
         std::to_string(c.f.waiting) + (c.f.code != 0 ? " (up to the failure)" : ""));
  for (const auto& [level, count] : c.f.waitingAt) {
    auto it = c.f.nameAt.find(level);
    std::string name = it == c.f.nameAt.end() ? "(not looked up)" : it->second;
    l.Line("  level " + std::to_string(level),
           std::to_string(count) + " -> " + (name.empty() ? "no VALPATH entry" : Glyphs(name)));
    if (it != c.f.nameAt.end() && name.empty()) {
      l.Warn(std::to_string(count) + " waiting user" + (count == 1 ? "" : "s") + " at level " +
             std::to_string(level) + ", which has no VALPATH entry: add " + std::to_string(level) +
             " = TEMPLATE to [VALPATH], or leave them waiting");
    }
  }
}

}  // namespace

void ShowUsers(Context& c) {
  Listing& l = c.l;
  l.Head("4. The user files");
  if (c.f.userDir.empty()) {
    l.Line("(not reached)", "the user-files directory is not known");
    return;
  }
  Resolved userDir = ResolveDos(c.workDir, c.env.drives(), c.f.userDir, false);
  if (userDir.code != kOk) {
    std::string where = Arrow(c.workDir, c.env.drives(), c.f.userDir);
    l.Line("directory", where + ": not there (3: Path not found)");
    if (!OnBadDrive(c, c.f.userDir)) {
      l.WarnFailure(std::nullopt,
                    "the user-files directory " + where +
                        " that CONFIG.PRO names is not there, so the pass ends with code 3: "
                        "make CONFIG.PRO's user-files path (and the [DRIVES] entry of its "
                        "drive) name the directory that holds USERS.BBS");
    }
    l.Line("waiting users", "0 (up to the failure)");
    return;
  }
  for (const char* name : {"USERS.BBS", "USERSPB.BBS", "USERS.BAK", "USERSPB.BAK", "QUILLET.RUN"}) {
    ShowUserFile(c, c.f.userDir, name);
  }
  Code code = kOk;
  if (!MayOpen(c.env, c.f.userDir + std::string(kMarkerName), &code)) {
    Resolved marker =
        ResolveDos(c.workDir, c.env.drives(), c.f.userDir + std::string(kMarkerName), false);
    const std::string ends = "quillet V ends with code 5 before it can recover the board";
#ifdef _WIN32
    // No owner or mode to give it: what refuses it is its attribute.
    const bool refusedAsWritten = true;
#else
    const bool refusedAsWritten = WriteRefusal(marker.native, false) == EROFS;
#endif
    if (refusedAsWritten) {
      l.WarnFailure(RunStep::kMarker, WriteRefused(c, "QUILLET.RUN", marker.native, false, ends));
    } else {
      l.WarnFailure(RunStep::kMarker, "QUILLET.RUN cannot be opened by " + c.Account() + " (" +
                                          CodeText(code) + "), so " + ends +
                                          ": give it the owner and mode of USERS.BBS (chown, "
                                          "chmod)");
    }
  }
  WarnExtPastUsers(c);
  EntryInfo dir, lock;
  if (c.env.Inspect(c.f.userDir + ".", &dir) == kOk && dir.directory && !dir.writable) {
    l.WarnFailure(RunStep::kCreate,
                  WriteRefused(c, "the user-files directory " + Shown(c.f.userDir), userDir.native,
                               true, "the pass ends with code 5 at its first new file"));
  }
  if (c.env.Inspect(c.f.userDir + std::string(kLockName), &lock) == kOk && lock.exists &&
      (lock.link || !lock.regular)) {
    l.WarnFailure(
        RunStep::kLock,
        std::string(kLockName) + " is " + (lock.link ? "a symbolic link" : "not a plain file") +
            ", which no pass may lock, so the pass ends with code 5: delete it while no pass "
            "runs");
  }
  // What an unfinished pass left is the next pass's to clear: no warning.
  if (c.f.marker) {
    l.Line("unfinished pass",
           "QUILLET.RUN is there: the next quillet V finishes or clears that pass first");
  }
  ShowLeftOvers(c);
  // The pass's own line tells a held lock from a lock file no pass may use.
  if (c.f.code == kAccessDenied && c.f.report.step == RunStep::kLock &&
      c.f.report.lineBefore == kLockedLine) {
    l.WarnFailure(RunStep::kLock,
                  "another pass is running on this user base (it holds QUILLET.LCK), so this "
                  "one would end at once with code 5: let it end, then check again");
  }
  WarnUserFiles(c);
  ShowWaitingUsers(c);
}

}  // namespace quillet::bbsfile
