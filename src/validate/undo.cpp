// The undo of a failed pass, Pass::Undo.

#include "validate/pass.h"

#include <exception>
#include <string>
#include <string_view>

#include "host/record_file.h"
#include "log/log.h"
#include "platform/end.h"
#include "validate/marker.h"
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

// One user file. The invariant at every step: a live name that holds an
// incomplete file has its complete backup named in the marker, and a live
// name that holds nothing lets the next pass read the backup anyway.
Code UndoFile(Env& env, LogChannel& log, PassState& s, UserFileSteps& steps, std::string_view live,
              std::string_view backup) {
  std::string livePath = s.dir + std::string(live);
  std::string backupPath = s.dir + std::string(backup);
  // The live file is this pass's new one, or the incomplete one that an
  // unfinished pass left beside the backup kept.
  if (steps.created || steps.kept) {
    Code code = env.Delete(livePath);
    if (code != kOk && code != kFileNotFound) return code;
    // On disk before the claim below is taken back: a power loss must not
    // bring back the incomplete file beside a backup no longer called complete.
    if (code == kOk) {
      if (Code synced = env.SyncDirOf(livePath)) return synced;
    }
    steps.created = false;
  }
  if (!steps.renamed && !steps.kept) return kOk;
  bool claimed = backup == kUsersBackupName ? s.marker.usersKept : s.marker.extKept;
  if (claimed) {
    if (Code code = MarkRestored(env, s.dir, s.marker, backup)) return code;
  }
  if (Code code = env.Rename(backupPath, livePath)) return code;
  steps.renamed = steps.kept = false;
  if (Code code = env.SyncDirOf(livePath)) return code;
  Say(log, "Undone: " + std::string(backup) + " is " + std::string(live) + " again", kLogMilestone);
  return kOk;
}

// A failure once the pass had begun its last line. The new files were on
// disk before it, and that line may be on disk too: taking the files back
// now could leave a marker that calls a half-undone pass finished. The pass
// stands; only the marker goes.
void KeepFinishedPass(Env& env, LogChannel& log, PassState& s) {
  Code code = DeleteMarker(env, s.dir);
  if (code != kOk) {
    Say(log, "The pass is on disk; its marker could not be removed: error " + std::to_string(code),
        kLogError);
    return;
  }
  s.marker = PassMarker{};
  Say(log, "The pass is on disk: its new files stay", kLogMilestone);
}

}  // namespace

void Pass::Undo() {
  PassState& s = state_;
  SettleNewFiles();
  Drop(usersNew);
  Drop(extNew);
  Drop(usersBak);
  Drop(extBak);
  bool touched = s.marker.exists || s.users.renamed || s.users.kept || s.users.created ||
                 s.ext.renamed || s.ext.kept || s.ext.created;
  if (s.marker.doneBegun) {
    KeepFinishedPass(env_, log_, s);
    UnlockUserBase(s.lock);
    return;
  }
  Code code = UndoFile(env_, log_, s, s.users, "USERS.BBS", kUsersBackupName);
  if (code == kOk) code = UndoFile(env_, log_, s, s.ext, "USERSPB.BBS", kExtBackupName);
  if (code == kOk && touched) code = DeleteMarker(env_, s.dir);
  if (code != kOk) {
    Say(log_,
        "The pass could not be undone: error " + std::to_string(code) +
            "; the next pass rebuilds from the backups",
        kLogError);
  } else {
    s.marker = PassMarker{};
  }
  UnlockUserBase(s.lock);
}

}  // namespace quillet
