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

// The report of a failed run as FatalExit gave it, for whoever explains the
// run's end: its lines as shown, behind the error line shown just before it
// where there is one (whose text alone is `lineBefore`), and the LastMsg it
// quotes.
struct FailureReport {
  std::vector<std::string> shown;
  std::string lineBefore;
  std::string lastMsg;
};

// The one log channel of a run: the console and the log file its lines go
// to, the clock that stamps them, its tag and threshold, and the last
// message. It knows nothing else of the program. Only the routines of the
// log change it.
struct LogChannel {
 public:
  LogChannel(Env& env, Console& con) : env_(env), con_(con) {}
  LogChannel(const LogChannel&) = delete;
  LogChannel& operator=(const LogChannel&) = delete;

  const std::string& tag() const { return Tag; }
  const std::string& lastMsg() const { return LastMsg; }
  bool isOpen() const { return IsOpen; }
  // FatalExit has reported the end of the run.
  bool reported() const { return reported_; }
  const FailureReport& failureReport() const { return report_; }

 private:
  friend void LogInit(LogChannel& log, EndPath& end);
  friend void LogConfigure(LogChannel& log, std::string_view tag, uint8_t threshold,
                           std::string_view progName);
  friend void LogOpen(LogChannel& log, std::string_view path);
  friend void LogWrite(LogChannel& log, std::string_view msg, uint8_t level);
  friend bool LogWants(const LogChannel& log, uint8_t level);
  friend bool LogCreatedHere(const LogChannel& log);
  friend void LogSetAccess(LogChannel& log, const FileAccess& access);
  friend void LogClose(LogChannel& log, std::string_view msg);
  friend void FatalExit(LogChannel& log, uint16_t code, ExitHandler& undo);

  // The line with CR LF to the file. A write that fails ends the use of
  // the file, and the run unless it is ending already.
  void WriteLine(std::string& line);
  // The line stamped with the clock and the tag.
  std::string BuildLine(std::string_view msg, uint8_t level) const;

  Env& env_;
  Console& con_;
  std::string ProgName;
  std::string Tag;
  std::string LastMsg;
  uint8_t Threshold = 0;
  bool IsOpen = false;
  bool created_ = false;  // LogOpen created the file, so this run made it
  std::unique_ptr<File> LogFile;
  // The end path LogInit installed FatalExit in, and the exit handler it
  // replaced there, put back by LogClose.
  EndPath* end_ = nullptr;
  ExitHandler SavedExitHandler;
  // Set by FatalExit once the end has been reported.
  bool reported_ = false;
  // Set by FatalExit while it reports: a failing log file no longer ends
  // the run then.
  bool ending_ = false;
  // The last line shown on the console (stamp, tag and text), its text
  // alone, its level, and the console's line ends once it was shown.
  std::string lastShown_;
  std::string lastShownMsg_;
  uint8_t lastShownLevel_ = 0;
  uint64_t lastShownEnds_ = 0;
  FailureReport report_;
};

// Installs FatalExit as the exit handler of `end` and gives the channel its
// defaults; ends a hold of user breaks left by an earlier run.
void LogInit(LogChannel& log, EndPath& end);
// Gives the channel what the run settles on once its settings are read:
// the tag of its lines, the threshold of the file and the program's name
// for the begin line.
void LogConfigure(LogChannel& log, std::string_view tag, uint8_t threshold,
                  std::string_view progName);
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
// True while the log file is open and this run created it.
bool LogCreatedHere(const LogChannel& log);
// Gives the open log file `access`, its owner where the process may set
// it. A log whose access cannot be set still serves the run.
void LogSetAccess(LogChannel& log, const FileAccess& access);
// Writes the end line and closes the log file.
void LogClose(LogChannel& log, std::string_view msg);

}  // namespace quillet

#endif  // QUILLET_LOG_LOG_H_
