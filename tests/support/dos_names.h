#ifndef QUILLET_TESTS_SUPPORT_DOS_NAMES_H_
#define QUILLET_TESTS_SUPPORT_DOS_NAMES_H_

#include <string>

namespace quillet::testing {

// `s` with the letters a to z upper-cased, as DOS names compare.
inline std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The name after the last separator of a path, `\` or `/`.
inline std::string BaseName(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_DOS_NAMES_H_
