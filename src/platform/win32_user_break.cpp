// User break on Windows: Ctrl-C and Ctrl-Break reach a console handler,
// which only marks the break; the run ends at its next console operation.

#include <windows.h>

#include <atomic>

#include "platform/user_break.h"

namespace quillet {

namespace {

// Set from the handler's own thread, so it must be a lock-free atomic.
std::atomic<bool> breakPending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      breakPending.store(true);
      return TRUE;
    default:
      // Closing the window, logging off, shutting down: Windows ends the
      // process when the handler returns, so there is nothing to wait for.
      return FALSE;
  }
}

}  // namespace

void InstallBreakHandlers() {
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void RequestBreak() {
  breakPending.store(true);
}

bool TakeBreak() {
  return breakPending.exchange(false);
}

bool BreakPending() {
  return breakPending.load();
}

}  // namespace quillet
