#ifndef QUILLET_LOG_LOG_H_
#define QUILLET_LOG_LOG_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/end.h"
#include "platform/env.h"

namespace quillet {

inline constexpr uint8_t kLogError = 0;
inline constexpr uint8_t kLogMilestone = 1;
inline constexpr uint8_t kLogValidation = 2;
inline constexpr uint8_t kLogFileOpen = 4;
inline constexpr uint8_t kLogTrace = 6;

// The one log channel of a run: the console and the log file its lines go
// to, the clock that stamps them, its tag and threshold, and the last
// message. It knows nothing else of the program.
struct LogChannel {
  LogChannel(Env& e, Console& c) : env(e), con(c) {}
  LogChannel(const LogChannel&) = delete;
  LogChannel& operator=(const LogChannel&) = delete;

  Env& env;
  Console& con;
  std::string ProgName;
  std::string Tag;
  std::string LastMsg;
  uint8_t Threshold = 0;
  bool IsOpen = false;
  bool Created = false;  // LogOpen created the file, so this run made it
  // The account whose rights the run took, which the log must be writable
  // by; empty where the run kept the rights it was started with.
  std::string Account;
  std::unique_ptr<File> LogFile;
  // The end path LogInit installed FatalExit in, and the exit handler it
  // replaced there, put back by LogClose.
  EndPath* end = nullptr;
  ExitHandler SavedExitHandler;
  // Set by FatalExit once the end has been reported.
  bool Reported = false;
  // Set by FatalExit while it reports: a failing log file no longer ends
  // the run then.
  bool Ending = false;
  // The last line shown on the console (stamp, tag and text), its text
  // alone, its level, and the console's line ends once it was shown.
  std::string LastShown;
  std::string LastShownMsg;
  uint8_t LastShownLevel = 0;
  uint64_t LastShownEnds = 0;
  // Kept by FatalExit: the lines of its report as shown, behind the error
  // line shown just before it where there is one (whose text alone is
  // LineBeforeReport), and the LastMsg it quotes, for whoever explains the
  // run's end.
  std::vector<std::string> ReportShown;
  std::string LineBeforeReport;
  std::string ReportLastMsg;
};

// Installs FatalExit as the exit handler of `end` and gives the channel its
// defaults; ends a hold of user breaks left by an earlier run.
void LogInit(LogChannel& log, EndPath& end);
// Opens (or creates) the log file at `path` when it is not empty, then writes
// the begin line. A log that can be neither opened nor created ends the run
// with code 1, after a line that names the file and the system's reason.
void LogOpen(LogChannel& log, std::string_view path);
// The line of a log that cannot be used: "Cannot create /var/log/q.log:
// access denied" where no file of that name is, "Cannot open ..." where one
// is. At most 55 characters: a long path keeps its end, behind "...".
std::string LogOpenFailedMessage(std::string_view path, bool exists, std::string_view reason);
// Writes one line of `level`: to the console for 0 and 1, to the file up to
// the threshold; levels 1 to 5 become LastMsg.
void LogWrite(LogChannel& log, std::string_view msg, uint8_t level);
// Shows a built line on `con` as the log shows it: cut before the right
// edge, from column 1, ended.
void ShowOnConsole(Console& con, std::string_view line);
// True when a line of `level` would reach the file (callers skip building
// messages that go nowhere).
bool LogWants(const LogChannel& log, uint8_t level);
// Writes the end line and closes the log file.
void LogClose(LogChannel& log, std::string_view msg);

}  // namespace quillet

#endif  // QUILLET_LOG_LOG_H_
