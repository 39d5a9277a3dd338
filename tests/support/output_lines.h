#ifndef QUILLET_TESTS_SUPPORT_OUTPUT_LINES_H_
#define QUILLET_TESTS_SUPPORT_OUTPUT_LINES_H_

#include <cstddef>
#include <string>

namespace quillet::testing {

// The line of `text` that holds `piece`, without its leading blanks ("" for
// none).
inline std::string LineWith(const std::string& text, const std::string& piece) {
  size_t at = text.find(piece);
  if (at == std::string::npos) return "";
  size_t begin = text.rfind('\n', at) + 1;  // npos + 1 is 0
  while (text[begin] == ' ') ++begin;
  return text.substr(begin, text.find('\n', at) - begin);
}

// How often `piece` stands in `text`.
inline size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The number written just before `piece` ("9 validated"), or -1.
inline long NumberBefore(const std::string& text, const std::string& piece) {
  size_t at = text.find(piece);
  if (at == std::string::npos) return -1;
  size_t begin = at;
  while (begin > 0 && text[begin - 1] >= '0' && text[begin - 1] <= '9') --begin;
  return begin == at ? -1 : std::stol(text.substr(begin, at - begin));
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_OUTPUT_LINES_H_
