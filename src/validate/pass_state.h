#ifndef QUILLET_VALIDATE_PASS_STATE_H_
#define QUILLET_VALIDATE_PASS_STATE_H_

#include <memory>
#include <string>

#include "platform/env.h"
#include "validate/marker.h"
#include "validate/user_files.h"

namespace quillet {

// What a pass has done to one user file so far: what its undo must take back.
struct UserFileSteps {
  explicit UserFileSteps(const UserFileNames& n) : names(&n) {}
  const UserFileNames* names;
  // The live file was missing, so the pass reads the backup, the only copy:
  // a failed pass puts it back under the live name rather than leave the
  // board without its user file.
  bool liveMissing = false;
  bool created = false;  // the new file exists under its own name (or its create was tried)
  bool kept = false;     // the old live file has its second name of the pass's
  bool placed = false;   // the new file is under the live name
  // What the rename put under the live name was not the new file (another
  // account swapped it in at the last moment): it is taken back as a
  // placed one, and the pass does not stand.
  bool swapped = false;
  bool backedUp = false;  // the old file is the backup (or, kNoLive, the backup stays)
  MarkedFile mark;        // how it goes in place, and what the pass read
};

// The state of the pass under way, from its lock to its end.
struct PassState {
  // The user directory, found once at the pass's start: every step of the
  // pass (its reads, checks, lock, marker, new files and undo) works in it.
  std::string dir;
  std::unique_ptr<File> lock;  // held for the whole pass
  UserFileSteps users{kUsersFile};
  UserFileSteps ext{kExtFile};
  bool markerMade = false;  // its commit record is (or may be) on disk
  FileAccess access;        // of the USERS.BBS it read, for the marker
};

}  // namespace quillet

#endif  // QUILLET_VALIDATE_PASS_STATE_H_
