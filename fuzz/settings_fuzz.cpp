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
#include "settings/ini_file.h"
#include "settings/settings.h"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EmptyWorkDir();
  fuzzing::PutFile("QUILLET.INI", {reinterpret_cast<const char*>(data), size});
  fuzzing::FuzzEnv env;
  ScreenConsole con(80, 25);
  EndPath end;
  LogChannel log(env, con);
  IniFile ini(env);
  RunToEnd(end, [&] {
    LogInit(log, end);
    const Settings settings = ReadSettings(env, ini);
    LogConfigure(log, "QLET", settings.LOGLEVEL, "Quillet v1.00");
    LogOpen(log, settings.LOGPATH);
    LogWrite(log, "A message", 0);
    LogClose(log, "");
  });
  // The level of a value is its low 8 bits however it is spelled.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (LogLevelNumber(text.substr(0, 40)) != LogLevelNumber(std::string(text.substr(0, 40))))
    std::abort();
  return 0;
}
