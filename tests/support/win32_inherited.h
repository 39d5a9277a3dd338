#ifndef QUILLET_TESTS_SUPPORT_WIN32_INHERITED_H_
#define QUILLET_TESTS_SUPPORT_WIN32_INHERITED_H_

#include <windows.h>

#include <string>

#include "platform/wide_text.h"

namespace quillet::testing {

// A handle on `path` that a child started with inherited handles gets as
// one of its standard handles.
inline HANDLE OpenInherited(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(WindowsText(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_WIN32_INHERITED_H_
