#include "run/quillet.h"

#include <cstdint>
#include <string>
#include <vector>

#include "console/title_box.h"
#include "log/log.h"
#include "log/trace.h"
#include "platform/end.h"
#include "run/init.h"
#include "run/log_owner.h"
#include "run/program.h"
#include "settings/settings.h"
#include "validate/board_rights.h"
#include "validate/log_path.h"

namespace quillet {

namespace {

// The settings of the program's directory; a QUILLET.INI not found there
// gets a line that says where it was looked for, before the report.
Settings ReadStartSettings(Env& env, IniFile& ini, LogChannel& log) {
  try {
    return ReadSettings(env, ini);
  } catch (const RunEnd& end) {
    if (end.code == kFileNotFound || end.code == kPathNotFound) {
      LogWrite(log, SettingsNotFoundLine(SettingsPath(env)), kLogError);
    }
    throw;
  }
}

}  // namespace

RunReport RunAndReport(Env& env, Console& con, const std::vector<std::string>& args,
                       UserChanges* changes) {
  RunReport report;
  if (AnswerHelpOrVersion(con, args)) {
    report.step = RunStep::kClosing;
    return report;
  }
  Program p(env, con, args);
  p.changes = changes;
  uint16_t code = RunToEnd(p.end, [&p] {
    LogInit(p.log, p.end);
    DrawHeader(p.con, p.log, kProgName);
    // A run of root's takes the board's rights before it opens anything
    // for writing or shows anything it read.
    std::string refusal;
    if (Code refused = TakeBoardRights(p.env, &p.account, &refusal)) {
      LogWrite(p.log, refusal.empty() ? RightsRefusedLine(p.account) : refusal, kLogError);
      EndRun(static_cast<uint16_t>(refused));
    }
    p.step = RunStep::kProgramSettings;
    p.settings = ReadStartSettings(p.env, p.ini, p.log);
    p.step = RunStep::kLogFile;
    LogConfigure(p.log, kLogTag, p.settings.LOGLEVEL, kProgName);
    // A run that only shows the usage text reads no CONFIG.PRO.
    const bool usageOnly = UsageOnly(p.args);
    if (usageOnly) {
      RefuseBoardNameAsLog(p.log, p.settings.LOGPATH);
    } else {
      p.userDirFailure = RefuseBoardFileAsLog(p.dirs, p.log, p.settings.LOGPATH);
    }
    LogOpen(p.log, p.settings.LOGPATH);
    if (!p.account.empty()) LogWrite(p.log, RightsTakenLine(p.account), kLogMilestone);
    if (!usageOnly) GiveLogToBoard(p);
    Trace(p.log, "Main Program;");
    Init(p);
    p.step = RunStep::kClosing;
    LogClose(p.log, "");
  });
  // However the run ended, the new user files keep every record written so
  // far. A failure here has nobody left to report to.
  if (p.pass) p.pass->FlushNewFiles();
  report.code = code;
  report.step = p.step;
  // Within a pass, the pass knows which of its steps it was at.
  if (p.pass && report.step >= RunStep::kConfig && report.step <= RunStep::kPutInPlace) {
    report.step = p.pass->step();
  }
  report.tag = p.log.tag();
  const FailureReport& failure = p.log.failureReport();
  report.lastMsg = failure.lastMsg;
  report.lineBefore = failure.lineBefore;
  report.reportShown = failure.shown;
  if (p.pass) {
    report.counts = p.pass->counts();
    report.seen = p.pass->seen();
    report.passStands = code != 0 && p.pass->stands();
  }
  return report;
}

int RunQuillet(Env& env, Console& con, const std::vector<std::string>& args) {
  return RunAndReport(env, con, args).code;
}

}  // namespace quillet
