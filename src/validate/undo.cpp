// The undo of a failed pass, Pass::Undo.

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "host/record_file.h"
#include "log/log.h"
#include "platform/end.h"
#include "validate/marker.h"
#include "validate/pass.h"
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

// Closes a handle of the pass. A new file gets what it was written first.
void Drop(RecordFile& rf) {
  if (RecIsOpen(rf)) (void)RecClose(rf);
}

// Deletes a name of the pass's own; one that is not there is no failure.
Code DeleteOwn(Env& env, const std::string& path) {
  Code code = env.Delete(path);
  return code == kFileNotFound || code == kPathNotFound ? kOk : code;
}

// Puts the old file of one user file back under its live name, where the
// pass had put its new file there (or, the way without second names, had
// taken the old one away); each step is one rename that replaces the name,
// so the live name is never missing longer than it was.
Code TakeBack(Env& env, const std::string& dir, UserFileSteps& f) {
  const UserFileNames& n = *f.names;
  std::string live = dir + std::string(n.live);
  std::string backup = dir + std::string(n.backup);
  Code code = kOk;
  switch (f.mark.way) {
    case PlaceWay::kLink:
      // The second name goes back over the live name, and is gone with it.
      if (f.placed) {
        code = env.Replace(dir + std::string(n.keep), live);
        if (code == kOk) f.kept = false;
      }
      break;
    case PlaceWay::kRename:
      if (f.placed) {
        code = env.Replace(backup, live);
      } else if (f.backedUp) {
        code = env.Rename(backup, live);
      }
      if (code == kOk) f.backedUp = false;
      break;
    case PlaceWay::kNoLive:
      // The backup goes back under the live name below.
      break;
  }
  // A file read from its backup is put back below, by the backup.
  if (code == kOk && f.mark.way != PlaceWay::kNoLive) f.placed = false;
  return code;
}

// A live file missing beside its backup: the backup goes back under the live
// name, so that the board never starts a day without its user file and the
// first caller to register does not make a new one. That is the case of a
// file the pass read from its backup, and of one it never came to whose
// live name an older crash left missing.
Code PutBackMissing(Env& env, LogChannel& log, const std::string& dir, UserFileSteps& f, bool* done,
                    Code* unsynced) {
  const UserFileNames& n = *f.names;
  std::string live = dir + std::string(n.live);
  std::string backup = dir + std::string(n.backup);
  bool placed = f.placed && f.mark.way == PlaceWay::kNoLive;
  if (!placed && (There(env, live) || !There(env, backup))) return kOk;
  Code code = placed ? env.Replace(backup, live) : env.Rename(backup, live);
  if (code != kOk) return code;
  f.placed = f.liveMissing = false;
  *done = true;
  // The file is back under its name; a directory that cannot be synced is
  // said on a line of its own, not as a board left undone.
  if (Code synced = env.SyncDirOf(live)) {
    if (*unsynced == kOk) *unsynced = synced;
  }
  Say(log, UndoneLine(n.backup, n.live), kLogMilestone);
  return kOk;
}

}  // namespace

bool Pass::stands() const {
  const PassState& s = state_;
  return done_ || (s.users.placed && s.ext.placed && !s.users.swapped && !s.ext.swapped);
}

void Pass::SayDone() {
  Say(log_, PassDoneLine(), kLogMilestone);
}

void Pass::Undo() {
  PassState& s = state_;
  SettleNewFiles();
  Drop(usersNew_);
  Drop(extNew_);
  Drop(usersBak_);
  Drop(extBak_);
  UserFileSteps* files[] = {&s.users, &s.ext};
  if (stands()) {
    // Both new files are in place: the pass has taken effect, and what it
    // did not finish (the backups, the marker) the next pass ends.
    Say(log_, PassStandsLine(), kLogMilestone);
    (void)journal_.Close();
    journalOn_ = false;
    UnlockUserBase(s.lock);
    return;
  }
  bool made = s.markerMade;
  Code own = kOk;    // the first failure to take away a file of the pass's own
  Code board = kOk;  // the first failure to put a board's file back
  auto note = [](Code& first, Code code) {
    if (first == kOk) first = code;
  };
  for (UserFileSteps* f : files) made = made || f->created || f->kept;
  // A new file in place already goes back first. Should that fail, nothing
  // else is taken away: the marker, the other new file and the old files'
  // second names let the next pass finish this one instead, and the two
  // files stay one board.
  for (UserFileSteps* f : files) note(board, TakeBack(env_, s.dir, *f));
  if (board == kOk) {
    for (UserFileSteps* f : files) {
      if (f->created && !f->placed) {
        note(own, DeleteOwn(env_, s.dir + std::string(f->names->fresh)));
      }
      if (f->kept) note(own, DeleteOwn(env_, s.dir + std::string(f->names->keep)));
    }
  }
  bool putBack = false;
  Code unsynced = kOk;  // the first directory sync that failed once a file was back
  if (board == kOk) {
    for (UserFileSteps* f : files) {
      note(board, PutBackMissing(env_, log_, s.dir, *f, &putBack, &unsynced));
    }
  }
  // With the board's files back, and on the disk, the marker goes, whatever
  // of the pass's own is left: the next pass then only removes that. A file
  // put back whose directory could not be synced keeps the marker, so that
  // a power loss now still leaves the next pass the record to end this one.
  if (board == kOk && unsynced == kOk && s.markerMade) {
    note(own, DeleteMarker(env_, s.dir));
    if (own == kOk) s.markerMade = false;
  } else if (made) {
    note(own, env_.SyncDirOf(s.dir + std::string(kMarkerName)));
  }
  // The journal's entry never took effect, once nothing is left that the
  // next pass could finish: else that pass says whether it did.
  if (board == kOk && !s.markerMade) journal_.TakeBack();
  (void)journal_.Close();
  journalOn_ = false;
  if (board != kOk) {
    Say(log_, NotUndoneLine(board), kLogError);
  } else {
    if (unsynced != kOk) Say(log_, NotSyncedLine(unsynced), kLogError);
    if (own != kOk) {
      Say(log_, LeftOverLine(own), kLogError);
    } else if (made && !putBack) {
      Say(log_, UndoneAllLine(), kLogMilestone);
    }
  }
  UnlockUserBase(s.lock);
}

}  // namespace quillet
