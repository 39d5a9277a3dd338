// Putting a pass's new user files in place, and finishing what an earlier
// pass left: Pass::PutInPlace and Pass::FinishEarlierPass.
//
// The order, for both user files at once: the new files are whole and on
// the disk; each live file is checked to be the one the pass read; the old
// live file gets a second name of the pass's (a hard link); the marker, the
// commit record, goes to the disk; each new file replaces its live name in
// one step; each second name replaces the backup; the marker goes. At every
// moment the live names hold a whole file, the old or the new.

#include <string>
#include <string_view>
#include <vector>

#include "log/log.h"
#include "platform/end.h"
#include "platform/env.h"
#include "validate/marker.h"
#include "validate/pass.h"
#include "validate/pass_lines.h"
#include "validate/pass_state.h"
#include "validate/user_files.h"
#include "validate/user_links.h"

namespace quillet {

namespace {

// The same file with the same data: what a second name or a rename of the
// file leaves as it was (they change the file's change time).
bool SameData(const FileStamp& a, const FileStamp& b) {
  return a.id == b.id && a.size == b.size && a.modified == b.modified;
}

// Whether the name `path` is a file of its own (no link) whose stamp is `want`.
bool IsFile(const EntryInfo& e, const FileStamp& want) {
  return e.exists && !e.link && e.regular && e.stamp == want;
}

// Whether the name looked at is the file `id` itself, no link to it.
bool SameFile(const EntryInfo& e, const FileId& id) {
  return e.exists && !e.link && e.regular && e.id == id;
}

EntryInfo Look(Env& env, const std::string& path) {
  EntryInfo e;
  FailIf(env.Inspect(path, &e));
  return e;
}

// Deletes every spelling of the pass's own name `name`; true when one was
// there. A directory that cannot be listed holds none: it is the failure of
// the step that opens a file in it.
bool RemoveOwn(Env& env, const std::string& dir, std::string_view name) {
  std::vector<std::string> spellings;
  if (env.Spellings(dir + std::string(name), &spellings) != kOk) return false;
  for (const std::string& spelling : spellings) {
    Code code = env.Delete(dir + spelling);
    if (code != kFileNotFound) FailIf(code);
  }
  return !spellings.empty();
}

// Where one user file of a committed pass stands.
enum class Left {
  kPlaced,   // the new file is under the live name already
  kReady,    // the new file waits under its own name beside the live file the pass read
  kChanged,  // the board has changed the live file since
  kGone,     // the new file is gone (an undo took it away) and not in place
};

Left Assess(Env& env, const std::string& dir, const UserFileNames& n, const MarkedFile& m) {
  EntryInfo f = Look(env, dir + std::string(n.fresh));
  EntryInfo l = Look(env, dir + std::string(n.live));
  if (l.exists && !l.link && l.id == m.fresh.id) return Left::kPlaced;
  if (!f.exists) return Left::kGone;
  bool ours = !f.link && f.regular && f.stamp.id == m.fresh.id && f.stamp.size == m.fresh.size;
  if (!ours) return Left::kChanged;
  bool same = false;
  switch (m.way) {
    case PlaceWay::kLink:
      same = IsFile(l, m.old);
      break;
    case PlaceWay::kRename:
      if (l.exists) {
        same = IsFile(l, m.old);
      } else {
        // Its first step was taken: the old file is the backup now.
        EntryInfo b = Look(env, dir + std::string(n.backup));
        same = b.exists && !b.link && SameData(b.stamp, m.old);
      }
      break;
    case PlaceWay::kNoLive:
      same = !l.exists;
      break;
  }
  return same ? Left::kReady : Left::kChanged;
}

// Puts a new file that waits in place, as the pass would have.
void Place(Env& env, const std::string& dir, const UserFileNames& n, const MarkedFile& m) {
  std::string live = dir + std::string(n.live);
  std::string fresh = dir + std::string(n.fresh);
  switch (m.way) {
    case PlaceWay::kLink:
      FailIf(env.Replace(fresh, live));
      break;
    case PlaceWay::kRename:
      if (Look(env, live).exists) FailIf(env.Replace(live, dir + std::string(n.backup)));
      FailIf(env.Rename(fresh, live));
      break;
    case PlaceWay::kNoLive:
      FailIf(env.Rename(fresh, live));
      break;
  }
}

// The old file's second name becomes the backup of a file in place, unless
// it is the live file itself: a backup must never be a second name of the
// file the board writes to.
void BackUpPlaced(Env& env, const std::string& dir, const UserFileNames& n) {
  EntryInfo k = Look(env, dir + std::string(n.keep));
  EntryInfo l = Look(env, dir + std::string(n.live));
  if (k.exists && !k.link && k.regular && !(l.exists && l.id == k.id)) {
    FailIf(env.Replace(dir + std::string(n.keep), dir + std::string(n.backup)));
  }
}

// Whether the old file of a user file whose new file is gone is back under
// the live name: a sysop put its backup back by hand, say.
bool OldBack(Env& env, const std::string& dir, const UserFileNames& n, const MarkedFile& m) {
  EntryInfo l = Look(env, dir + std::string(n.live));
  return l.exists && !l.link && l.id == m.old.id;
}

// Puts the old file of a user file in place back under the live name, where
// nothing has written to the new file since: from its second name, or from
// the backup that is that file. True when it did.
bool PutOldBack(Env& env, const std::string& dir, const UserFileNames& n, const MarkedFile& m) {
  std::string live = dir + std::string(n.live);
  EntryInfo l = Look(env, live);
  if (!l.exists || l.link || !SameData(l.stamp, m.fresh)) return false;
  for (std::string_view name : {n.keep, n.backup}) {
    EntryInfo o = Look(env, dir + std::string(name));
    if (o.exists && !o.link && o.regular && o.id == m.old.id) {
      FailIf(env.Replace(dir + std::string(name), live));
      return true;
    }
  }
  return false;
}

// Finishes a committed pass: the new files that wait go in place where the
// live files are still the ones the marker names. The two files go in
// place together or not at all, so that no user is validated in one file
// and not in the other: where neither is in place yet and the board has
// changed either, both stay as the board has them, and the next pass
// validates from there. Only where one was in place already, and the board
// has changed the other since, does that one stay the board's, and the
// line says so.
bool FinishCommitted(Env& env, LogChannel& log, const std::string& dir, const PassMarker& m) {
  const std::pair<const UserFileNames*, const MarkedFile*> files[] = {{&kUsersFile, &m.users},
                                                                      {&kExtFile, &m.ext}};
  Left left[2];
  for (size_t i = 0; i < 2; ++i) left[i] = Assess(env, dir, *files[i].first, *files[i].second);
  // One file in place and the other's old file back (by hand): the one in
  // place goes back too where nothing has written to it since, so that both
  // are the old ones and the next pass validates from them.
  for (size_t i = 0; i < 2; ++i) {
    const UserFileNames& other = *files[1 - i].first;
    if (left[i] == Left::kGone && left[1 - i] == Left::kPlaced &&
        OldBack(env, dir, *files[i].first, *files[i].second) &&
        PutOldBack(env, dir, other, *files[1 - i].second)) {
      left[1 - i] = Left::kGone;
      LogWrite(log, OldAgainLine(other.live, files[i].first->live), kLogMilestone);
    }
  }
  bool anyPlaced = false, anyBlocked = false, tookEffect = false;
  for (Left l : left) {
    anyPlaced = anyPlaced || l == Left::kPlaced;
    anyBlocked = anyBlocked || l == Left::kChanged || l == Left::kGone;
  }
  for (size_t i = 0; i < 2; ++i) {
    const UserFileNames& n = *files[i].first;
    const MarkedFile& mark = *files[i].second;
    bool place = left[i] == Left::kReady && (anyPlaced || !anyBlocked);
    if (place) {
      Place(env, dir, n, mark);
      LogWrite(log, FinishedLine(n.live), kLogMilestone);
    } else if (left[i] == Left::kChanged || (left[i] == Left::kGone && anyPlaced)) {
      LogWrite(log, KeptLine(n.live), kLogError);
    } else if (left[i] == Left::kReady && anyBlocked && left[1 - i] != Left::kGone) {
      LogWrite(log, HeldBackLine(n.live), kLogError);
    }
    if ((place || left[i] == Left::kPlaced) && mark.way == PlaceWay::kLink) {
      BackUpPlaced(env, dir, n);
    }
    tookEffect = tookEffect || place || left[i] == Left::kPlaced;
  }
  return tookEffect;
}

}  // namespace

void Pass::FinishEarlierPass(const PassMarker& marker) {
  const std::string& dir = state_.dir;
  bool tookEffect = false;
  if (marker.committed) {
    tookEffect = FinishCommitted(env_, log_, dir, marker);
  } else {
    // The previous version rewrote the live files in place, its complete
    // backups beside them: those go back, as that version's undo did.
    for (auto [claimed, n] :
         {std::pair{marker.legacyUsers, &kUsersFile}, std::pair{marker.legacyExt, &kExtFile}}) {
      if (!claimed) continue;
      FailIf(env_.Replace(dir + std::string(n->backup), dir + std::string(n->live)));
      FailIf(env_.SyncDirOf(dir + std::string(n->live)));
      LogWrite(log_, UndoneLine(n->backup, n->live), kLogMilestone);
    }
  }
  // The journal says whether that pass took effect before its marker goes.
  journal_.Start(dir, tookEffect);
  journalOn_ = true;
  bool removed = false;
  for (const UserFileNames* n : {&kUsersFile, &kExtFile}) {
    removed = RemoveOwn(env_, dir, n->fresh) || removed;
    removed = RemoveOwn(env_, dir, n->keep) || removed;
  }
  if (marker.found) {
    FailIf(DeleteMarker(env_, dir));
  } else if (removed) {
    FailIf(env_.SyncDirOf(dir + std::string(kMarkerName)));
  }
  if (removed && !marker.committed) LogWrite(log_, LeftoversRemovedLine(), kLogMilestone);
}

// The board may have written to a live file while the pass read it (a
// caller registering): the new file would not hold that, so nothing goes
// in place, and the next pass reads the file as the board left it. Returns
// what the live name leads to.
EntryInfo Pass::RefuseChangedLive(const UserFileSteps& f, bool sameData) {
  const UserFileNames& n = *f.names;
  const std::string& dir = state_.dir;
  EntryInfo l = Look(env_, dir + std::string(n.live));
  bool same;
  if (f.liveMissing) {
    EntryInfo b = Look(env_, dir + std::string(n.backup));
    same = !l.exists && b.exists && !b.link && SameData(b.stamp, f.mark.old);
  } else {
    same = l.exists && !l.link && l.regular &&
           (sameData ? SameData(l.stamp, f.mark.old) : l.stamp == f.mark.old);
  }
  if (same) return l;
  LogWrite(log_, ChangedLine(n.live), kLogError);
  EndRun(kAccessDenied);
}

// The pass's own names are the board account's to change too: what goes
// in place must be the file the pass wrote, never what was put at its name.
void Pass::RefuseNotOurs(std::string_view name, const FileId& id) {
  if (SameFile(Look(env_, state_.dir + std::string(name)), id)) return;
  LogWrite(log_, ChangedLine(name), kLogError);
  EndRun(kAccessDenied);
}

// The old live file gets the pass's second name, where the file system
// keeps second names; else it goes to its backup by a rename when the new
// file goes in place.
void Pass::KeepOldFile(UserFileSteps& f) {
  const UserFileNames& n = *f.names;
  const std::string& dir = state_.dir;
  f.kept = true;
  Code code = env_.Link(dir + std::string(n.live), dir + std::string(n.keep));
  if (code == kLinkUnsupported) {
    f.kept = false;
    f.mark.way = PlaceWay::kRename;
    return;
  }
  // A file that lost its last name while it was being linked (another
  // file renamed over the live name at that moment) is no longer found.
  if (code == kFileNotFound) {
    LogWrite(log_, ChangedLine(n.live), kLogError);
    EndRun(kAccessDenied);
  }
  FailIfLinked(env_, log_, dir, n.keep, code);
  // The second name changed the file's change time, and only that.
  f.mark.old = RefuseChangedLive(f, true).stamp;
  RefuseNotOurs(n.keep, f.mark.old.id);
}

// One new file under the live name, in the way the marker says.
void Pass::PlaceNewFile(UserFileSteps& f) {
  const UserFileNames& n = *f.names;
  const std::string& dir = state_.dir;
  std::string live = dir + std::string(n.live);
  std::string fresh = dir + std::string(n.fresh);
  // Looked at once more right before: the board had the time of the
  // marker's sync to write.
  (void)RefuseChangedLive(f, false);
  RefuseNotOurs(n.fresh, f.mark.fresh.id);
  switch (f.mark.way) {
    case PlaceWay::kLink:
      FailIf(env_.Replace(fresh, live));
      break;
    case PlaceWay::kRename:
      FailIf(env_.Replace(live, dir + std::string(n.backup)));
      f.backedUp = true;
      FailIf(env_.Rename(fresh, live));
      break;
    case PlaceWay::kNoLive:
      FailIf(env_.Rename(fresh, live));
      break;
  }
  f.placed = true;
  // What stood at the new file's name when it went is what came in
  // place; a swap there in the last moment is taken back with the rest.
  if (!SameFile(Look(env_, live), f.mark.fresh.id)) {
    f.swapped = true;
    LogWrite(log_, ChangedLine(n.fresh), kLogError);
    EndRun(kAccessDenied);
  }
}

void Pass::PutInPlace() {
  PassState& s = state_;
  UserFileSteps* files[] = {&s.users, &s.ext};
  for (UserFileSteps* f : files) {
    (void)RefuseChangedLive(*f, false);
    RefuseNotOurs(f->names->fresh, f->mark.fresh.id);
  }
  for (UserFileSteps* f : files) {
    if (f->mark.way == PlaceWay::kLink) KeepOldFile(*f);
  }
  s.markerMade = true;
  FailIfLinked(env_, log_, s.dir, kMarkerName,
               WriteMarker(env_, s.dir, s.users.mark, s.ext.mark, s.access));
  for (UserFileSteps* f : files) PlaceNewFile(*f);
  // The old files' second names become the backups.
  for (UserFileSteps* f : files) {
    if (f->mark.way != PlaceWay::kLink) continue;
    const UserFileNames& n = *f->names;
    RefuseNotOurs(n.keep, f->mark.old.id);
    FailIf(env_.Replace(s.dir + std::string(n.keep), s.dir + std::string(n.backup)));
    f->kept = false;
    f->backedUp = true;
  }
  FailIf(env_.SyncDirOf(s.dir + std::string(kMarkerName)));
  // The pass stands, its renames on the disk: its journal entry says so
  // before the marker goes.
  if (journal_.begun()) FailIf(journal_.Done());
  FailIf(DeleteMarker(env_, s.dir));
  s.markerMade = false;
}

}  // namespace quillet
