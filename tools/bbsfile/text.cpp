// How record values are shown: bytes as their code page 437 glyphs (so no
// byte of a name can act on the terminal) and flag sets as letters.

#include "text.h"

#include <algorithm>

#include "host/flags.h"
#include "host/records.h"
#include "platform/cp437.h"

namespace quillet::bbsfile {

std::string Glyphs(std::string_view bytes) {
  return Cp437ToUtf8(bytes);
}

std::string PaddedGlyphs(std::string_view bytes, size_t width) {
  // One byte is one glyph, so the padding counts bytes.
  std::string s = Glyphs(bytes);
  if (bytes.size() < width) s.append(width - bytes.size(), ' ');
  return s;
}

std::string UserFlagLetters(uint32_t flags) {
  // User order is template order reversed.
  ReverseFlags(flags);
  return FlagsToText(flags);
}

std::string TemplateFlagLetters(uint32_t flags) {
  return FlagsToText(flags);
}

std::string SafePascal(const uint8_t* rec, size_t off, size_t max) {
  // Not field::GetPascal: a length byte past the field would read past the
  // record.
  size_t n = std::min<size_t>(rec[off], max);
  return std::string(reinterpret_cast<const char*>(rec + off + 1), n);
}

}  // namespace quillet::bbsfile
