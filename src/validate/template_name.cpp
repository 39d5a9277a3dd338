#include "validate/template_name.h"

#include <cstring>

namespace quillet {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101u;

// Matches reads whole words from the record.
static_assert(tmpl::kName + 8 * ((tmpl::kNameWidth + 7) / 8) <= kTemplateRecordSize);

}  // namespace

uint64_t UpperAsciiBytes(uint64_t x) {
  // Per byte, on its low seven bits: the sums set bit 7 where the value is
  // at least 'a' and where it is above 'z'; none of them carries into the
  // next byte. Bytes with bit 7 set are no letters.
  uint64_t low = x & (0x7F * kOnes);
  uint64_t atLeastA = low + (0x80 - 'a') * kOnes;
  uint64_t aboveZ = low + (0x80 - 'z' - 1) * kOnes;
  uint64_t lower = atLeastA & ~aboveZ & ~x & (0x80 * kOnes);
  return x ^ (lower >> 2);  // bit 7 of a byte moved to its bit 5, 0x20
}

TemplateNameMatcher::TemplateNameMatcher(std::string_view wanted) : length_(wanted.size()) {
  // An upper-cased name holds no small letter and ends at its first NUL: a
  // wanted text with either, or longer than the field, matches nothing.
  if (wanted.size() > tmpl::kNameWidth) {
    never_ = true;
    return;
  }
  for (char c : wanted) {
    if (c == '\0' || (c >= 'a' && c <= 'z')) {
      never_ = true;
      return;
    }
  }
  words_ = (wanted.size() + 7) / 8;
  unsigned char bytes[kWords * 8]{};
  unsigned char ones[kWords * 8]{};
  if (!wanted.empty()) std::memcpy(bytes, wanted.data(), wanted.size());
  std::memset(ones, 0xFF, wanted.size());
  std::memcpy(want_, bytes, sizeof want_);
  std::memcpy(mask_, ones, sizeof mask_);
}

bool TemplateNameMatcher::Matches(const uint8_t* rec) const {
  if (never_) return false;
  const uint8_t* name = rec + tmpl::kName;
  // A longer name goes on past the wanted length.
  if (length_ < tmpl::kNameWidth && name[length_] != 0) return false;
  // A NUL inside the first `length_` bytes makes the name shorter; it then
  // differs from the wanted text, which holds no NUL. The words read may
  // run past the name field, but never past the record.
  for (size_t i = 0; i < words_; ++i) {
    uint64_t x;
    std::memcpy(&x, name + 8 * i, sizeof x);
    if ((UpperAsciiBytes(x) & mask_[i]) != want_[i]) return false;
  }
  return true;
}

}  // namespace quillet
