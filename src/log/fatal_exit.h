#ifndef QUILLET_LOG_FATAL_EXIT_H_
#define QUILLET_LOG_FATAL_EXIT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/end.h"
#include "platform/failure.h"

namespace quillet {

struct LogChannel;

// The text of an exit code ("2: File not found"), or empty when it has none.
std::string_view ExitCodeText(uint16_t code);
// The words for a failure code in a line of ours: its exit code text, or
// "99: system failure" for a code the table has none for (99, a failure of
// today's systems, is the one the file layer hands out).
std::string CodeText(Code code);
// The exit handler: reports a non-zero exit `code` in the log and on the
// console, runs `undo` (the undo of the work under way, taken out of its
// slot) after the report's two lines, and closes the log. User breaks are
// held from its start to the end of the run, so the report, the undo and
// the end line are written whole.
void FatalExit(LogChannel& log, uint16_t code, ExitHandler& undo);

}  // namespace quillet

#endif  // QUILLET_LOG_FATAL_EXIT_H_
