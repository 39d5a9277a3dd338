#include "validate/undo.h"

#include <exception>
#include <string>
#include <string_view>

#include "host/record_file.h"
#include "log/log.h"
#include "platform/end.h"
#include "run/program.h"
#include "validate/marker.h"
#include "validate/pass_lock.h"

namespace quillet {

namespace {

// A line of the undo. The report is under way: a second break or a failing
// log must not stop the undo half-way.
void Say(Program& p, const std::string& line, uint8_t level) {
  try {
    LogWrite(p, line, level);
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
Code UndoFile(Program& p, UserFileSteps& steps, std::string_view live, std::string_view backup) {
  PassState& s = p.pass;
  std::string livePath = s.dir + std::string(live);
  std::string backupPath = s.dir + std::string(backup);
  // The live file is this pass's new one, or the incomplete one that an
  // unfinished pass left beside the backup kept.
  if (steps.created || steps.kept) {
    Code code = p.env.Delete(livePath);
    if (code != kOk && code != kFileNotFound) return code;
    steps.created = false;
  }
  if (!steps.renamed && !steps.kept) return kOk;
  bool claimed = backup == kUsersBackupName ? s.marker.usersKept : s.marker.extKept;
  if (claimed) {
    if (Code code = MarkRestored(p.env, s.dir, s.marker, backup)) return code;
  }
  if (Code code = p.env.Rename(backupPath, livePath)) return code;
  steps.renamed = steps.kept = false;
  if (Code code = p.env.SyncDirOf(livePath)) return code;
  Say(p, "Undone: " + std::string(backup) + " is " + std::string(live) + " again", kLogMilestone);
  return kOk;
}

}  // namespace

void UndoPass(Program& p) {
  PassState& s = p.pass;
  Drop(p.usersNew);
  Drop(p.extNew);
  Drop(p.usersBak);
  Drop(p.extBak);
  bool touched = s.marker.exists || s.users.renamed || s.users.kept || s.users.created ||
                 s.ext.renamed || s.ext.kept || s.ext.created;
  Code code = UndoFile(p, s.users, "USERS.BBS", kUsersBackupName);
  if (code == kOk) code = UndoFile(p, s.ext, "USERSPB.BBS", kExtBackupName);
  if (code == kOk && touched) code = DeleteMarker(p.env, s.dir);
  if (code != kOk) {
    Say(p,
        "The pass could not be undone: error " + std::to_string(code) +
            "; the next pass rebuilds from the backups",
        kLogError);
  } else {
    s.marker = PassMarker{};
  }
  UnlockUserBase(p);
}

}  // namespace quillet
