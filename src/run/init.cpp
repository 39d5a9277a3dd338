/*
 * Decides what the program's arguments ask for and carries it out. RunAndReport tries
 * AnswerHelpOrVersion before it builds a Program, asks UsageOnly before it opens the log, and
 * calls Init after that. Init shows the usage text or runs the passes, all through the one Pass
 * object held in Program, and records the step it is at for the run's report.
 */
#include "run/init.h"

#include <string>
#include <string_view>
#include <vector>

#include "log/log.h"
#include "log/trace.h"
#include "platform/console.h"
#include "platform/end.h"
#include "run/program.h"
#include "run/quillet.h"
#include "validate/log_path.h"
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

void ShowUsage(Console& con) {
  for (std::string_view text : kUsage) {
    con.Write(text);
    con.LineEnd();
  }
}

// Must agree with the tests in Init, since RunAndReport prepares the log by this answer before
// Init looks at the arguments.
bool UsageOnly(const std::vector<std::string>& args) {
  return args.empty() || args[0].empty() || UpCase(args[0][0]) != 'V';
}

bool AnswerHelpOrVersion(Console& con, const std::vector<std::string>& args) {
  // "--version V" is not answered here; it goes on to Init, where the leading "-" brings up the
  // usage text.
  if (args.size() != 1) return false;
  const std::string& arg = args[0];
  if (arg == "--help" || arg == "-h") {
    ShowUsage(con);
  } else if (arg == "--version") {
    con.Write(kProgName);
    con.LineEnd();
  } else {
    return false;
  }
  return true;
}

void Hint(Program& p) {
  Trace(p.log, "Procedure Hint;");
  ShowUsage(p.con);
  EndRun(0);
}

void Init(Program& p) {
  Trace(p.log, "Procedure Init;");
  LocalTime now = p.env.Now();
  p.Today = Date{now.year, now.month, now.day};
  if (p.args.empty()) Hint(p);
  for (const std::string& arg : p.args) {
    // Checked one argument at a time: "V X" completes a pass for V before X ends the run with the
    // usage text.
    if (arg.empty() || UpCase(arg[0]) != 'V') Hint(p);
    LogWrite(p.log,
             p.changes ? "Running revert of pass " + std::to_string(p.changes->of())
                       : std::string("Running Validator"),
             kLogMilestone);
    if (!p.pass) p.pass.emplace(p.env, p.con, p.log, p.dirs, p.ini, p.end, p.Today, p.changes);
    p.step = RunStep::kConfig;
    p.pass->ValInit();
    // CONFIG.PRO could not be read at the start, so whether the log is one
    // of the board's files waited for the pass to read it.
    if (p.userDirFailure != kOk) {
      // Cleared first, so the pass for a later argument does not make this check again.
      p.userDirFailure = kOk;
      p.step = RunStep::kLogFile;
      (void)RefuseBoardFileAsLog(p.dirs, p.log, p.settings.LOGPATH);
    }
    p.step = RunStep::kValidating;
    p.pass->CheckUserBase();
    LogWrite(p.log,
             p.changes ? "Put back " + std::to_string(p.pass->counts().validated) +
                             " users of pass " + std::to_string(p.changes->of())
                       : ValidatedCountLine(p.pass->counts()),
             kLogMilestone);
  }
}

}  // namespace quillet
