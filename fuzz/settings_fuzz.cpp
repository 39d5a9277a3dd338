// The settings file as anybody may have written it: any bytes, any length.
// ReadSettings must read it without fault, and the log it names must open
// and take a message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_env.h"
#include "log/log.h"
#include "platform/end.h"
#include "platform/screen_console.h"
#include "run/program.h"
#include "run/quillet.h"
#include "settings/settings.h"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EmptyWorkDir();
  fuzzing::PutFile("QUILLET.INI", {reinterpret_cast<const char*>(data), size});
  fuzzing::FuzzEnv env;
  ScreenConsole con(80, 25);
  Program p(env, con, {});
  RunToEnd(p.end, [&p] {
    LogInit(p);
    ReadSettings(p);
    p.log.Tag = "QLET";
    p.log.Threshold = p.settings.LOGLEVEL;
    p.log.ProgName = kProgName;
    LogOpen(p, p.settings.LOGPATH);
    LogWrite(p, "A message", 0);
    LogClose(p, "");
  });
  // The level of a value is its low 8 bits however it is spelled.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (LogLevelNumber(text.substr(0, 40)) != LogLevelNumber(std::string(text.substr(0, 40))))
    std::abort();
  return 0;
}
