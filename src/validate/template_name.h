#ifndef QUILLET_VALIDATE_TEMPLATE_NAME_H_
#define QUILLET_VALIDATE_TEMPLATE_NAME_H_

#include <cstdint>
#include <string_view>

#include "host/records.h"

namespace quillet {

// The template search's name test: a template matches when its name (up to
// the first NUL, letters a to z upper-cased) is exactly the wanted text.
// The wanted text is prepared once per search; each record is then tested
// eight bytes at a time, since a search may test every template of the file
// for every validated user.
class TemplateNameMatcher {
 public:
  explicit TemplateNameMatcher(std::string_view wanted);
  // `rec` holds a whole template record.
  bool Matches(const uint8_t* rec) const;

 private:
  static constexpr size_t kWords = (tmpl::kNameWidth + 7) / 8;
  bool never_ = false;  // no name can be the wanted text
  size_t length_ = 0;
  size_t words_ = 0;
  uint64_t want_[kWords]{};
  uint64_t mask_[kWords]{};
};

// Letters a to z of each of the eight bytes upper-cased, every other byte
// left as it is.
uint64_t UpperAsciiBytes(uint64_t x);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_TEMPLATE_NAME_H_
