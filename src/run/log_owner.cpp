#include "run/log_owner.h"

#include <string>

#include "host/host_dirs.h"
#include "platform/end.h"
#include "run/program.h"

namespace quillet {

void GiveLogToBoard(Program& p) {
  if (!LogCreatedHere(p.log)) return;
  std::string dir;
  FileAccess access;
  Code code = p.dirs.FindUserDir(&dir);
  if (code == kOk) code = BoardAccess(p.env, dir, &access);
  // The pass meets a user directory it cannot find, or a CONFIG.PRO it
  // cannot read, at its own step and reports it there, with its traces.
  if (code != kOk) return;
  // Only the bits of who may read and write: a set-id bit has no place on
  // a log.
  access.mode &= 0777;
  // A log whose access cannot be set still serves this run; the board's own
  // user files say it in the log if their owner cannot be set.
  LogSetAccess(p.log, access);
}

}  // namespace quillet
