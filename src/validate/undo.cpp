// The undo of a failed pass, Pass::Undo.

#include "validate/pass.h"

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "host/record_file.h"
#include "log/log.h"
#include "platform/end.h"
#include "validate/marker.h"
#include "validate/pass_lines.h"
#include "validate/pass_lock.h"

namespace quillet {

namespace {

// A line of the undo. The report is under way: a second break or a failing
// log must not stop the undo half-way.
void Say(LogChannel& log, const std::string& line, uint8_t level) {
  try {
    LogWrite(log, line, level);
  } catch (const RunEnd&) {
  } catch (const std::exception&) {
  }
}

// Whether a file of that name is there, in any spelling; a name that cannot
// be looked up counts as there, so that nothing is moved onto it.
bool There(Env& env, const std::string& path) {
  std::vector<std::string> names;
  return env.Spellings(path, &names) != kOk || !names.empty();
}

// Closes a handle of the pass. A new file gets what it was written first:
// should the undo not get as far as removing it, it holds every record
// written before the failure.
void Drop(RecordFile& rf) {
  if (RecIsOpen(rf)) (void)RecClose(rf);
}

// One user file. The undo only renames, deletes and syncs, so a full disk
// cannot stop it. A backup goes back by one replace of the live name, which
// takes the new or incomplete live file away in the same step: at no moment
// is the live name missing, and once the backup is gone its claim in the
// marker counts for nothing. A backup the pass only read, because its live
// file was missing (a pass killed between its rename and its marker line,
// say), goes back the same way: left as it was, the board would start the
// day without its user file, and the first caller to register would make a
// new one that the next pass renames over the only copy.
Code UndoFile(Env& env, LogChannel& log, PassState& s, UserFileSteps& steps, std::string_view live,
              std::string_view backup) {
  std::string livePath = s.dir + std::string(live);
  std::string backupPath = s.dir + std::string(backup);
  // A file the pass never came to, whose live name a killed pass left
  // missing beside its complete backup, goes back too.
  // (A pass that created a new file came to it: by then it had renamed the
  // live file, kept the backup, or found the live file missing.)
  if (!steps.renamed && !steps.kept && !steps.liveMissing) {
    steps.liveMissing = !There(env, livePath) && There(env, backupPath);
  }
  if (!steps.renamed && !steps.kept && !steps.liveMissing) return kOk;
  Code code = env.Replace(backupPath, livePath);
  // No backup either, where the live file was missing: there was nothing
  // to keep, and what the pass created is all there is.
  if ((code == kFileNotFound || code == kPathNotFound) && !steps.renamed && !steps.kept) {
    steps.liveMissing = false;
    return kOk;
  }
  if (code != kOk) return code;
  steps.renamed = steps.kept = steps.created = steps.liveMissing = false;
  if (Code synced = env.SyncDirOf(livePath)) return synced;
  Say(log, UndoneLine(backup, live), kLogMilestone);
  return kOk;
}

// A failure once the pass had begun its last line. The new files were on
// disk before it, and that line may be on disk too: taking the files back
// now could leave a marker that calls a half-undone pass finished. The pass
// stands; only the marker goes.
void KeepFinishedPass(Env& env, LogChannel& log, PassState& s) {
  Code code = DeleteMarker(env, s.dir);
  if (code != kOk) {
    Say(log, MarkerStaysLine(code), kLogError);
    return;
  }
  s.marker = PassMarker{};
  Say(log, PassStandsLine(), kLogMilestone);
}

}  // namespace

void Pass::Undo() {
  PassState& s = state_;
  SettleNewFiles();
  Drop(usersNew);
  Drop(extNew);
  Drop(usersBak);
  Drop(extBak);
  bool touched = s.marker.exists || s.marker.found || s.users.renamed || s.users.kept ||
                 s.users.created || s.ext.renamed || s.ext.kept || s.ext.created;
  if (s.marker.doneBegun) {
    KeepFinishedPass(env_, log_, s);
    UnlockUserBase(s.lock);
    return;
  }
  Code code = UndoFile(env_, log_, s, s.users, "USERS.BBS", kUsersBackupName);
  if (code == kOk) code = UndoFile(env_, log_, s, s.ext, "USERSPB.BBS", kExtBackupName);
  if (code == kOk && touched) code = DeleteMarker(env_, s.dir);
  if (code != kOk) {
    Say(log_, NotUndoneLine(code), kLogError);
  } else {
    s.marker = PassMarker{};
  }
  UnlockUserBase(s.lock);
}

}  // namespace quillet
