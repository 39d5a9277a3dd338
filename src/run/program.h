#ifndef QUILLET_RUN_PROGRAM_H_
#define QUILLET_RUN_PROGRAM_H_

#include <optional>
#include <string>
#include <vector>

#include "host/host_dirs.h"
#include "log/log.h"
#include "platform/console.h"
#include "platform/end.h"
#include "platform/env.h"
#include "settings/ini_file.h"
#include "settings/settings.h"
#include "validate/calendar.h"
#include "validate/pass.h"
#include "validate/pass_step.h"
#include "validate/user_changes.h"

namespace quillet {

// The composition root: every piece of one run, wired together. Every
// routine reaches the operating system through `env` and `con` only, so a
// test can run the whole program in-process; each piece below is handed
// only the parts it uses.
struct Program {
  Program(Env& e, Console& c, std::vector<std::string> arguments)
      : env(e), con(c), args(std::move(arguments)), log(e, c), dirs(e), ini(e) {}

  Env& env;
  Console& con;
  std::vector<std::string> args;

  EndPath end;
  LogChannel log;
  HostDirs dirs;
  // One reader for the start-up settings and every level lookup: its
  // section carries over from one use to the next.
  IniFile ini;
  Settings settings;
  // The account whose rights the run took, which the log must be writable
  // by; empty where the run kept the rights it was started with.
  std::string account;
  // The failure that kept the user directory from being found before the
  // log was opened; the first pass ends with it, where it would have failed.
  Code userDirFailure = kOk;
  Date Today;
  // Made once Today is known; one object serves every pass of the run.
  std::optional<Pass> pass;
  // The step the run is at outside a pass; a pass keeps its own.
  RunStep step = RunStep::kStart;
  // Given, the run's pass puts back what an earlier one changed (a revert)
  // instead of validating.
  UserChanges* changes = nullptr;
};

}  // namespace quillet

#endif  // QUILLET_RUN_PROGRAM_H_
