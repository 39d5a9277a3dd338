#include "run/quillet.h"

#include <cstdint>
#include <string>
#include <vector>

#include "console/title_box.h"
#include "host/record_file.h"
#include "log/log.h"
#include "platform/end.h"
#include "run/init.h"
#include "run/program.h"
#include "settings/settings.h"

namespace quillet {

int RunQuillet(Env& env, Console& con, const std::vector<std::string>& args) {
  Program p(env, con, args);
  uint16_t code = RunToEnd(p.end, [&p] {
    LogInit(p);
    DrawHeader(p);
    ReadSettings(p);
    p.log.Tag = "QLET";
    p.log.Threshold = p.settings.LOGLEVEL;
    p.log.ProgName = kProgName;
    LogOpen(p, p.settings.LOGPATH);
    Trace(p, "Main Program;");
    Init(p);
    LogClose(p, "");
  });
  // However the run ended, the new user files keep every record written so
  // far. A failure here has nobody left to report to.
  if (RecIsOpen(p.usersNew)) (void)RecFlush(p.usersNew);
  if (RecIsOpen(p.extNew)) (void)RecFlush(p.extNew);
  return code;
}

}  // namespace quillet
