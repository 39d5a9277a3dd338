/*
 * Takes the date, then walks the arguments in order, running a validation pass for each that
 * starts with V or v. The first other argument shows the usage and ends the run, after any passes
 * before it have already run.
 */
#include "run/init.h"

#include <string>
#include <string_view>

#include "log/log.h"
#include "log/trace.h"
#include "platform/end.h"
#include "run/program.h"
#include "validate/pass.h"

namespace quillet {

namespace {

char UpCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr std::string_view kUsage[] = {
    "", "Syntax:",
    "", "QUILLET [<V>ALIDATE]",
    "", "      V               Check for validation & validate",
    "",
};

}  // namespace

void Hint(Program& p) {
  Trace(p.log, "Procedure Hint;");
  for (std::string_view text : kUsage) {
    p.con.Write(text);
    p.con.LineEnd();
  }
  EndRun(0);
}

void Init(Program& p) {
  Trace(p.log, "Procedure Init;");
  LocalTime now = p.env.Now();
  p.Today = Date{now.year, now.month, now.day};
  if (p.args.empty()) Hint(p);
  for (const std::string& arg : p.args) {
    if (arg.empty() || UpCase(arg[0]) != 'V') Hint(p);
    LogWrite(p.log, "Running Validator", kLogMilestone);
    // Raised before the pass is built, so a user directory failure kept from start-up ends the run
    // here, after the milestone is logged.
    FailIf(p.userDirFailure);
    if (!p.pass) p.pass.emplace(p.env, p.con, p.log, p.dirs, p.ini, p.end, p.Today);
    p.pass->ValInit();
    p.pass->CheckUserBase();
  }
}

}  // namespace quillet
