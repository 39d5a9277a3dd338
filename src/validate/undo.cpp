// The undo of a failed pass, Pass::Undo.

#include "validate/pass.h"

#include <exception>
#include <string>
#include <string_view>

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
// marker counts for nothing. A live file the pass only created (there was
// none, the backup was only read) is deleted; the backup stays claimed
// until the marker goes.
Code UndoFile(Env& env, LogChannel& log, PassState& s, UserFileSteps& steps, std::string_view live,
              std::string_view backup) {
  std::string livePath = s.dir + std::string(live);
  std::string backupPath = s.dir + std::string(backup);
  if (steps.renamed || steps.kept) {
    if (Code code = env.Replace(backupPath, livePath)) return code;
    steps.renamed = steps.kept = steps.created = false;
    if (Code code = env.SyncDirOf(livePath)) return code;
    Say(log, UndoneLine(backup, live), kLogMilestone);
    return kOk;
  }
  if (!steps.created) return kOk;
  Code code = env.Delete(livePath);
  if (code != kOk && code != kFileNotFound) return code;
  steps.created = false;
  return code == kOk ? env.SyncDirOf(livePath) : kOk;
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
