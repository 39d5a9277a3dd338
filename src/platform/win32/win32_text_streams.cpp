// The tool's std::cout and std::cerr on Windows, through the text stream
// of win32_text_stream.cpp.

#include <windows.h>

#include <iostream>

#include "platform/text_streams.h"
#include "platform/win32_text_stream.h"

namespace quillet {

namespace {

// Never freed: the C++ runtime flushes std::cout at the very end, after
// every object of ours is gone.
void Redirect(std::ostream& stream, DWORD which, unsigned codePage) {
  HANDLE handle = GetStdHandle(which);
  // Without the handle (a service, a scheduled task) the stream stays as
  // it was.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  stream.rdbuf(NewWin32TextStream(handle, codePage).release());
}

}  // namespace

void UseSystemTextStreams() {
  const unsigned codePage = Win32TextCodePage();
  Redirect(std::cout, STD_OUTPUT_HANDLE, codePage);
  Redirect(std::cerr, STD_ERROR_HANDLE, codePage);
}

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace quillet
