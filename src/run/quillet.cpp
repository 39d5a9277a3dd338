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

int RunQuillet(Env& env, Console& con, const std::vector<std::string>& args, PassCounts* counts) {
  Program p(env, con, args);
  uint16_t code = RunToEnd(p.end, [&p] {
    LogInit(p.log, p.end);
    DrawHeader(p.con, p.log, kProgName);
    // A run of root's takes the board's rights before it opens anything
    // for writing or shows anything it read.
    std::string refusal;
    if (Code refused = TakeBoardRights(p.env, &p.log.Account, &refusal)) {
      LogWrite(p.log, refusal.empty() ? RightsRefusedLine(p.log.Account) : refusal, kLogError);
      EndRun(static_cast<uint16_t>(refused));
    }
    p.settings = ReadSettings(p.env, p.ini);
    p.log.Tag = "QLET";
    p.log.Threshold = p.settings.LOGLEVEL;
    p.log.ProgName = kProgName;
    p.userDirFailure = RefuseBoardFileAsLog(p.dirs, p.log, p.settings.LOGPATH);
    LogOpen(p.log, p.settings.LOGPATH);
    if (!p.log.Account.empty()) LogWrite(p.log, RightsTakenLine(p.log.Account), kLogMilestone);
    GiveLogToBoard(p);
    Trace(p.log, "Main Program;");
    Init(p);
    LogClose(p.log, "");
  });
  // However the run ended, the new user files keep every record written so
  // far. A failure here has nobody left to report to.
  if (p.pass) p.pass->FlushNewFiles();
  if (counts != nullptr) *counts = p.pass ? p.pass->counts : PassCounts{};
  return code;
}

}  // namespace quillet
