#ifndef QUILLET_LOG_LOG_H_
#define QUILLET_LOG_LOG_H_

#include <cstdint>
#include <string_view>

namespace quillet {

struct Program;

inline constexpr uint8_t kLogError = 0;
inline constexpr uint8_t kLogMilestone = 1;
inline constexpr uint8_t kLogValidation = 2;
inline constexpr uint8_t kLogFileOpen = 4;
inline constexpr uint8_t kLogTrace = 6;

// Installs FatalExit as the exit handler and gives the channel its defaults.
void LogInit(Program& p);
// Opens (or creates) the log file at `path` when it is not empty, then writes
// the begin line. A log that can be neither opened nor created ends the run
// with code 1.
void LogOpen(Program& p, std::string_view path);
// Writes one line of `level`: to the console for 0 and 1, to the file up to
// the threshold; levels 1 to 5 become LastMsg.
void LogWrite(Program& p, std::string_view msg, uint8_t level);
// True when a line of `level` would reach the file (callers skip building
// messages that go nowhere).
bool LogWants(const Program& p, uint8_t level);
// Writes the end line and closes the log file.
void LogClose(Program& p, std::string_view msg);

}  // namespace quillet

#endif  // QUILLET_LOG_LOG_H_
