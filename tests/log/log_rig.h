#ifndef QUILLET_TESTS_LOG_LOG_RIG_H_
#define QUILLET_TESTS_LOG_LOG_RIG_H_

#include <cstdint>
#include <functional>
#include <string>

#include "log/log.h"
#include "platform/end.h"
#include "platform/env.h"
#include "platform/screen_console.h"
#include "support/fault_env.h"
#include "support/test_env.h"

namespace quillet::testing {

// A log channel over a temporary work directory, a fixed clock
// (5 March 1996, 14:03:09) and a screen of `width` columns.
struct LogRig {
  explicit LogRig(int width = 80)
      : env(dir.path()), faults(&env), con(width, 25), log(faults, con) {}

  // LogInit, then what the main program sets, then LogOpen.
  void Open(uint8_t threshold = 255, const std::string& path = kLogName) {
    LogInit(log, end);
    LogConfigure(log, "QLET", threshold, kProgName);
    LogOpen(log, path);
  }
  // Runs `body` through the end path, as the program does.
  uint16_t Run(const std::function<void()>& body) { return RunToEnd(end, body); }
  std::string Log() const { return ReadFile(dir / kLogName); }

  static constexpr const char* kLogName = "Q.LOG";
  static constexpr const char* kProgName = "Quillet v1.00";
  TempDir dir;
  TestEnv env;
  // Counts the clock reads; fails the writes (writeFault) or the closes
  // (closeCode) of every file the channel opens.
  FaultEnv faults;
  ScreenConsole con;
  EndPath end;
  LogChannel log;
};

// The prefix of every line at the fixed clock with the tag QLET.
inline const std::string kAt = "05 Mar 14:03:09 QLET ";
inline const std::string kBeginLine = "+ " + kAt + "Begin, Quillet v1.00";

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_LOG_LOG_RIG_H_
