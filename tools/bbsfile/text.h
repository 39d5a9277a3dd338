#ifndef QUILLET_TOOLS_BBSFILE_TEXT_H_
#define QUILLET_TOOLS_BBSFILE_TEXT_H_

// How record values are shown: bytes as their code page 437 glyphs (so no
// byte of a name can act on the terminal), flag sets as letters, and short
// pieces formatted printf-style.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace quillet::bbsfile {

// printf-style formatting of a short piece (a table cell, a number).
template <typename... T>
std::string Format(const char* fmt, T... v) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, v...);
  return buf;
}

// Record bytes shown as their code page 437 glyphs, in UTF-8.
std::string Glyphs(std::string_view bytes);
// `Glyphs` padded with blanks to `width` glyphs (never cut).
std::string PaddedGlyphs(std::string_view bytes, size_t width);
// A user's flag set as letters in user order: bit 0 = A ... bit 31 = 6.
std::string UserFlagLetters(uint32_t flags);
// A template's flag set as letters in template order: bit 31 = A ... bit 0 = 6.
std::string TemplateFlagLetters(uint32_t flags);
// A length-prefixed text whose length byte may claim more than the field
// holds (a damaged record): the value cut to the field's `max` characters.
std::string SafePascal(const uint8_t* rec, size_t off, size_t max);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_TEXT_H_
