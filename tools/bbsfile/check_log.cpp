// Section 5 of bbsfile check: the log file LOGPATH names, and whether the
// pass can open it (or make it) for appending.

#include <cerrno>
#include <string>

#include "check.h"
#include "check_listing.h"
#include "check_parts.h"
#include "platform/env.h"
#include "platform/failure.h"
#include "validate/log_path.h"
#include "validate/pass_step.h"

namespace quillet::bbsfile {

// Prints one line on the state of the path in LOGPATH and, where a run would fail on it, a warning
// with its fix, filed under RunStep::kLogFile so that Listing::Explaining can find it. The tests
// go from the path inwards: none given, one of the board's own files, a missing directory, a
// missing file, then what stands there and whether it takes writing; the first that applies
// decides. What running the pass found in c.f is consulted last, for a failure that none of these
// tests explained.
void ShowLog(Context& c) {
  Listing& l = c.l;
  l.Head("5. The log file (LOGPATH)");
  const std::string& path = c.f.logPath;
  if (path.empty()) {
    l.Line("log file", "(none)");
    return;
  }
  // Comes before the tests so that the drive is noted even when the section ends early.
  NoteDrive(c, "LOGPATH", path);
  const std::string shown = Shown(path);
  std::string board;
  // A lookup that fails is not reported here: the path then goes through the ordinary tests below.
  if (BoardFileOfLog(c.dirs, path, &board) == kOk && !board.empty()) {
    l.Line("log file", shown + ": the board's " + board);
    l.WarnFailure(RunStep::kLogFile,
                  "LOGPATH " + shown + " is the board's " + board +
                      ", so every run ends with code 5 before the log is opened: give the log a "
                      "file of its own");
    // Returning here keeps the tests below from adding a warning about code 1 to a run that
    // already ends with 5.
    return;
  }
  // Resolved twice to tell two absences apart: if C:\LOGS exists without Q.LOG in it, `made`
  // succeeds and `there` fails, which means a new log; if C:\LOGS is missing too, `made` fails and
  // is tested first.
  Resolved made = ResolveDos(c.workDir, c.env.drives(), path, true);
  Resolved there = ResolveDos(c.workDir, c.env.drives(), path, false);
  std::string text = shown;
  if (!made.native.empty() && made.native != path) text += " -> " + Shown(made.native);
  // Remembered so that the check after the chain can tell whether a branch has warned.
  size_t warned = l.warnings.size();
  EntryInfo e;
  if (made.code != kOk) {
    text += ": its directory is not there";
    if (!OnBadDrive(c, path)) {
      l.WarnFailure(RunStep::kLogFile, "the directory of LOGPATH " + shown +
                                           " is not there, so every run ends with code 1: make the "
                                           "directory, or correct LOGPATH");
    }
  } else if (there.code != kOk) {
    // A new log: made by the pass in a directory this account must write.
    int refusal = WriteRefusal(made.native, true);
    std::string dir = DirOf(made.native);
    if (refusal == 0) {
      text += ": made by the first run";
    } else if (refusal == EROFS) {
      text += ": cannot be made (read-only file system)";
      l.WarnFailure(RunStep::kLogFile, "the log file " + shown +
                                           " would be made on a file system mounted read-only, so "
                                           "every run ends with code 1: " +
                                           ReadOnlyAdvice(dir));
    } else {
      text += ": cannot be made (" + ErrnoReason(refusal) + ")";
      l.WarnFailure(RunStep::kLogFile,
                    c.Account() + " may not make the log file " + shown + " in " + Shown(dir) +
                        " (" + ErrnoReason(refusal) +
                        "), so every run ends with code 1: make the file there beforehand with "
                        "the owner and mode of USERS.BBS (touch, chown, chmod), or let " +
                        c.Account() + " write to " + Shown(dir));
    }
  } else if (c.env.Inspect(path, &e) == kOk && e.exists && e.directory) {
    text += ": a directory";
    // The suggested name keeps the separator of LOGPATH: C:\LOGS gives C:\LOGS\QUILLET.LOG.
    l.WarnFailure(RunStep::kLogFile, "LOGPATH " + shown +
                                         " is a directory, so every run ends with code 1: name a "
                                         "file in LOGPATH, such as " +
                                         Shown(InsideDos(path, "QUILLET.LOG")));
  } else if (e.exists && !e.regular) {
    text += ": not a file";
    l.WarnFailure(RunStep::kLogFile, "LOGPATH " + shown +
                                         " is not a plain file (a FIFO, a device or a socket), so "
                                         "every run ends with code 1: name a file of its own in "
                                         "LOGPATH");
  } else if (int refusal = WriteRefusal(there.native, false); refusal == EROFS) {
    // A read-only mount is split from the other refusals because a change of owner or mode would
    // not help there.
    text += ": there, on a read-only file system";
    l.WarnFailure(RunStep::kLogFile,
                  "the log file " + shown +
                      " is on a file system mounted read-only, so every run ends "
                      "with code 1: " +
                      ReadOnlyAdvice(DirOf(there.native)));
  } else if (refusal != 0) {
#ifdef _WIN32
    text += ": there, read-only";
    l.WarnFailure(RunStep::kLogFile, "the log file " + shown +
                                         " has the read-only attribute, so every run ends with "
                                         "code 1: clear it (" +
                                         AttribCommand(there.native) + ")");
#else
    text += ": there, not writable (" + ErrnoReason(refusal) + ")";
    l.WarnFailure(RunStep::kLogFile, "the log file " + shown + " cannot be opened by " +
                                         c.Account() + " (" + ErrnoReason(refusal) +
                                         "), so every run ends with code 1: give it the owner and "
                                         "mode of USERS.BBS (chown, chmod)");
#endif
  } else {
    text += ": there, appended to";
  }
  // Catches a failure at the log step that the chain saw no cause for. OnBadDrive is asked again
  // because a path on such a drive also leaves the count unchanged, and its drive has a warning
  // already.
  if (warned == l.warnings.size() && c.f.code != 0 && c.f.report.step == RunStep::kLogFile &&
      !OnBadDrive(c, path)) {
    l.WarnFailure(RunStep::kLogFile, "the log file " + shown +
                                         " cannot be opened for appending, so every run ends "
                                         "with code 1: give the account that runs the pass "
                                         "write access to it and its directory");
  }
  l.Line("log file", text);
}

}  // namespace quillet::bbsfile
