#ifndef QUILLET_PLATFORM_END_H_
#define QUILLET_PLATFORM_END_H_

#include <cstdint>
#include <functional>

#include "platform/failure.h"

namespace quillet {

// Thrown to end the run; it unwinds to the end path, which runs the exit
// handlers and hands the code back to `main`. Nothing calls exit() deep in
// the program.
struct RunEnd {
  uint16_t code;
};

// Ends the run with `code` (0 is a normal end).
[[noreturn]] void EndRun(uint16_t code);

// Ends the run with `code` when it is a failure; the form used by every
// operation whose failure is fatal.
inline void FailIf(Code code) {
  if (code != kOk) EndRun(static_cast<uint16_t>(code));
}

using ExitHandler = std::function<void()>;

// The program's end path: one exit-handler slot and the exit code.
struct EndPath {
  ExitHandler slot;  // the exit handler, or empty
  // Puts back what the work under way has changed; the fatal-exit report
  // runs it after its two lines. It never ends the run itself.
  ExitHandler undo;
  uint16_t code = 0;  // the exit code of the ending run
};

// Runs `body`; however it ends (returning, RunEnd, out of memory), sets the
// exit code, then while the slot holds a handler takes it out and runs it
// (a RunEnd thrown by a handler sets the new code). Returns the exit code.
uint16_t RunToEnd(EndPath& end, const std::function<void()>& body);

}  // namespace quillet

#endif  // QUILLET_PLATFORM_END_H_
