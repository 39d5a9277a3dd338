#ifndef QUILLET_PLATFORM_CP437_H_
#define QUILLET_PLATFORM_CP437_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

// Every byte is shown as its code page 437 glyph, so no byte of record data
// ever reaches a terminal as a control character. 0x00 shows as a blank.

// Returns the Unicode code point shown for `byte`.
char32_t Cp437CodePoint(uint8_t byte);
// Returns the glyph of `byte` as UTF-8 (one to three bytes).
std::string_view Cp437Glyph(uint8_t byte);
// Appends the glyph of every byte of `bytes` to `out`.
void AppendCp437(std::string& out, std::string_view bytes);
// Returns the glyphs of `bytes` as one UTF-8 text.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace quillet

#endif  // QUILLET_PLATFORM_CP437_H_
