#ifndef QUILLET_PLATFORM_WIN32_USER_BREAK_H_
#define QUILLET_PLATFORM_WIN32_USER_BREAK_H_

// The console-event handler of Windows builds, for their tests.

namespace quillet {

// What the handler does with a console event (a CTRL_*_EVENT): marks a
// break for each that would end the process. For a close, logoff or
// shutdown, after which Windows ends the process as soon as the handler
// returns, it then waits up to `waitMs` milliseconds while the main thread
// runs its end path; the process ends with the run's own code when main
// returns meanwhile. True when the event was handled.
bool HandleConsoleEvent(unsigned long event, unsigned long waitMs);

// How long the handler waits at a close, logoff or shutdown: within the
// some 5 seconds Windows gives before it ends the process itself.
inline constexpr unsigned long kCloseWaitMs = 4500;

}  // namespace quillet

#endif  // QUILLET_PLATFORM_WIN32_USER_BREAK_H_
