#ifndef QUILLET_TESTS_SUPPORT_WIN32_SCREEN_H_
#define QUILLET_TESTS_SUPPORT_WIN32_SCREEN_H_

#include <windows.h>

namespace quillet::testing {

// The skip message of a test that needs a console and has none.
inline constexpr const char* kNoConsole =
    "no console (under Wine: run with a terminal on standard input)";

// A console screen buffer of the test's own, blank and the cursor home,
// with what it is in `info`; INVALID_HANDLE_VALUE where the process has no
// console.
inline HANDLE NewBlankScreen(CONSOLE_SCREEN_BUFFER_INFO* info) {
  HANDLE screen =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return screen;
  if (!GetConsoleScreenBufferInfo(screen, info)) {
    CloseHandle(screen);
    return INVALID_HANDLE_VALUE;
  }
  DWORD n = 0;
  DWORD cells = static_cast<DWORD>(info->dwSize.X) * static_cast<DWORD>(info->dwSize.Y);
  FillConsoleOutputCharacterW(screen, L' ', cells, COORD{0, 0}, &n);
  SetConsoleCursorPosition(screen, COORD{0, 0});
  return screen;
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_WIN32_SCREEN_H_
