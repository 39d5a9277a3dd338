#ifndef QUILLET_TESTS_SUPPORT_TEXT_SHAPE_H_
#define QUILLET_TESTS_SUPPORT_TEXT_SHAPE_H_

#include <string>
#include <string_view>

namespace quillet::testing {

// Whether `s` has the shape `shape`, character for character: '9' stands for
// a digit, 'A' for a letter A to Z, 'a' for a letter a to z; every other
// character stands for itself. ("99-99-99" is a date as MM-DD-YY.)
inline bool Shaped(std::string_view s, std::string_view shape) {
  if (s.size() != shape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    switch (shape[i]) {
      case '9':
        if (c < '0' || c > '9') return false;
        break;
      case 'A':
        if (c < 'A' || c > 'Z') return false;
        break;
      case 'a':
        if (c < 'a' || c > 'z') return false;
        break;
      default:
        if (c != shape[i]) return false;
    }
  }
  return true;
}

// Whether every character of a non-empty `s` is one of `allowed`.
inline bool AllOf(std::string_view s, std::string_view allowed) {
  return !s.empty() && s.find_first_not_of(allowed) == std::string_view::npos;
}

// `text` with the clock of every log line ("DD Mon HH:MM:SS ") set to the
// tests' own, "05 Mar 14:03:09 ", so that the lines of a real run compare.
inline std::string FixClock(std::string text) {
  constexpr std::string_view kClock = "99 Aaa 99:99:99 ";
  for (size_t at = 0; at + kClock.size() <= text.size(); ++at) {
    if (Shaped(std::string_view(text).substr(at, kClock.size()), kClock)) {
      text.replace(at, kClock.size(), "05 Mar 14:03:09 ");
    }
  }
  return text;
}

inline constexpr std::string_view kDigits = "0123456789";
inline constexpr std::string_view kUpperAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_TEXT_SHAPE_H_
