#include "run/log_owner.h"

#include <string>

#include "host/host_dirs.h"
#include "platform/end.h"
#include "run/program.h"

namespace quillet {

namespace {

bool Missing(Code code) {
  return code == kFileNotFound || code == kPathNotFound;
}

}  // namespace

void GiveLogToBoard(Program& p) {
  if (!p.log.IsOpen || !p.log.Created) return;
  std::string dir;
  FileAccess access;
  Code code = p.dirs.FindUserDir(&dir);
  if (code == kOk) code = BoardAccess(p.env, dir, &access);
  // What is missing the pass meets in its own steps and reports there; any
  // other failure ends the run here, as it would there.
  if (Missing(code)) return;
  FailIf(code);
  // Only the bits of who may read and write: a set-id bit has no place on
  // a log.
  access.mode &= 0777;
  // A log whose access cannot be set still serves this run; the board's own
  // user files say it in the log if their owner cannot be set.
  bool ownerKept = true;
  (void)p.log.LogFile->SetAccess(access, &ownerKept);
}

}  // namespace quillet
