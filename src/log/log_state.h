#ifndef QUILLET_LOG_LOG_STATE_H_
#define QUILLET_LOG_LOG_STATE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/end.h"
#include "platform/env.h"

namespace quillet {

// The one log channel of the run.
struct LogState {
  std::string ProgName;
  std::string Tag;
  std::string LastMsg;
  uint8_t Threshold = 0;
  bool IsOpen = false;
  std::unique_ptr<File> LogFile;
  // The exit handler that LogInit replaced, put back by LogClose.
  ExitHandler SavedExitHandler;
  // Set by FatalExit once the end has been reported.
  bool Reported = false;
  // Set by FatalExit while it reports: a failing log file no longer ends
  // the run then.
  bool Ending = false;
};

}  // namespace quillet

#endif  // QUILLET_LOG_LOG_STATE_H_
