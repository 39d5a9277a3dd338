// User break on Windows: the console's events reach a handler on a thread
// of their own, which only marks the break; the run ends at its next
// console operation.

#include "platform/win32_user_break.h"

#include <windows.h>

#include "platform/user_break.h"

namespace quillet {

namespace {

BOOL WINAPI OnConsoleControl(DWORD event) {
  return HandleConsoleEvent(event, kCloseWaitMs) ? TRUE : FALSE;
}

}  // namespace

bool HandleConsoleEvent(unsigned long event, unsigned long waitMs) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      RequestBreak();
      return true;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      RequestBreak();
      // Windows ends the process when this returns; until then the main
      // thread reports, undoes the pass and returns from main, which ends
      // the process (this thread with it) with the run's code.
      Sleep(static_cast<DWORD>(waitMs));
      return true;
    default:
      return false;
  }
}

void InstallBreakHandlers() {
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

}  // namespace quillet
