#ifndef QUILLET_LOG_FATAL_EXIT_H_
#define QUILLET_LOG_FATAL_EXIT_H_

#include <cstdint>
#include <string_view>

namespace quillet {

struct Program;

// The text of an exit code ("2: File not found"), or empty when it has none.
std::string_view ExitCodeText(uint16_t code);
// The exit handler: reports a non-zero exit code in the log and on the console.
void FatalExit(Program& p);

}  // namespace quillet

#endif  // QUILLET_LOG_FATAL_EXIT_H_
