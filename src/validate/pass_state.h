#ifndef QUILLET_VALIDATE_PASS_STATE_H_
#define QUILLET_VALIDATE_PASS_STATE_H_

#include <memory>
#include <string>

#include "platform/env.h"
#include "validate/marker.h"

namespace quillet {

// What a pass has done to one user file so far: what its undo must take back.
struct UserFileSteps {
  bool renamed = false;  // the live file was renamed to its backup by this pass
  bool kept = false;     // the backup is the complete one of an unfinished pass
  bool created = false;  // the new live file was created (or its create tried)
  // The live file was missing, so a backup that is there is the only copy: a
  // failed pass puts it back under the live name rather than leave the board
  // without its user file.
  bool liveMissing = false;
};

// The state of the pass under way, from its lock to its end.
struct PassState {
  std::string dir;             // the user directory it works in
  std::unique_ptr<File> lock;  // held for the whole pass
  PassMarker marker;
  UserFileSteps users;
  UserFileSteps ext;
};

}  // namespace quillet

#endif  // QUILLET_VALIDATE_PASS_STATE_H_
