#ifndef QUILLET_TESTS_SUPPORT_CRLF_LINES_H_
#define QUILLET_TESTS_SUPPORT_CRLF_LINES_H_

#include <string>
#include <vector>

namespace quillet::testing {

// The lines of a text whose lines end in CR LF (a log, a settings file),
// without their ends; a last line without one counts too.
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_CRLF_LINES_H_
