#ifndef QUILLET_TESTS_SUPPORT_TOOL_TEXT_H_
#define QUILLET_TESTS_SUPPORT_TOOL_TEXT_H_

// What bbsfile wrote to a file, read back as the UTF-8 text with "\n" line
// ends that it writes on POSIX systems. On Windows it writes a file in the
// console's code page with CR LF line ends; a line end without its CR is
// kept visibly wrong, so a comparison of lines fails on it.

#include <string>

#ifdef _WIN32
#include <windows.h>

#include "platform/wide_text.h"
#include "platform/win32_text_stream.h"
#endif

namespace quillet::testing {

#ifdef _WIN32
inline std::wstring FromToolCodePage(const std::string& bytes) {
  const UINT cp = Win32TextCodePage();
  const int size = static_cast<int>(bytes.size());
  int n = MultiByteToWideChar(cp, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(cp, 0, bytes.data(), size, wide.data(), n);
  return wide;
}
#endif

inline std::string ToolText(const std::string& bytes) {
#ifdef _WIN32
  std::string utf8 = Utf8FromWindows(FromToolCodePage(bytes));
  std::string text;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) text += "<LF without CR>";
    text += utf8[i];
  }
  return text;
#else
  return bytes;
#endif
}

// UTF-8 text as it comes back through ToolText: on Windows a character
// the console's code page lacks is a '?'.
inline std::string AsToolText(const std::string& utf8) {
#ifdef _WIN32
  const std::wstring w = WindowsText(utf8);
  const UINT cp = Win32TextCodePage();
  const bool plain = cp == CP_UTF8;
  const int size = static_cast<int>(w.size());
  int n = WideCharToMultiByte(cp, plain ? 0 : WC_NO_BEST_FIT_CHARS, w.data(), size, nullptr, 0,
                              plain ? nullptr : "?", nullptr);
  std::string bytes(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    WideCharToMultiByte(cp, plain ? 0 : WC_NO_BEST_FIT_CHARS, w.data(), size, bytes.data(), n,
                        plain ? nullptr : "?", nullptr);
  }
  return Utf8FromWindows(FromToolCodePage(bytes));
#else
  return utf8;
#endif
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_TOOL_TEXT_H_
