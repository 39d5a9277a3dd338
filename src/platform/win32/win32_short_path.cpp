#include <windows.h>

#include <string>

#include "platform/short_path.h"
#include "platform/wide_text.h"

namespace quillet {

bool ShortPathOf(const std::string& path, std::string* shortPath) {
  const std::wstring in = WindowsText(path);
  // The first call says how much room the name takes (its NUL included),
  // the second fills it; a name that grows between the two is given up on.
  DWORD need = GetShortPathNameW(in.c_str(), nullptr, 0);
  if (need == 0) return false;
  std::wstring out(need, L'\0');
  DWORD got = GetShortPathNameW(in.c_str(), out.data(), need);
  if (got == 0 || got >= need) return false;
  out.resize(got);
  *shortPath = Utf8FromWindows(out);
  return true;
}

}  // namespace quillet
