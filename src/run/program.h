#ifndef QUILLET_RUN_PROGRAM_H_
#define QUILLET_RUN_PROGRAM_H_

#include <string>
#include <vector>

#include "host/record_file.h"
#include "host/records.h"
#include "log/log_state.h"
#include "platform/console.h"
#include "platform/end.h"
#include "platform/env.h"
#include "settings/ini_file.h"
#include "settings/settings.h"
#include "validate/calendar.h"
#include "validate/pass_state.h"

namespace quillet {

// All program-wide state of one run, zeroed at its start. Every routine
// reaches the operating system through `env` and `con` only, so a test can
// run the whole program in-process.
struct Program {
  Program(Env& e, Console& c, std::vector<std::string> arguments)
      : env(e), con(c), args(std::move(arguments)) {}

  Env& env;
  Console& con;
  std::vector<std::string> args;

  EndPath end;
  LogState log;
  Settings settings;
  IniFile ini;
  Date Today;

  UserRecord UserRec{};
  ExtUserRecord ExtUserRec{};
  TemplateRecord TemplateRec{};

  // The pass's four handles and the template handle.
  RecordFile usersBak;
  RecordFile usersNew;
  RecordFile extBak;
  RecordFile extNew;
  RecordFile templateFile;
  // What the pass under way has done, for its undo.
  PassState pass;
};

}  // namespace quillet

#endif  // QUILLET_RUN_PROGRAM_H_
