#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/cp437_table.h"

namespace quillet {
namespace {

// Decodes one UTF-8 sequence; returns 0 on a malformed one.
char32_t DecodeOne(std::string_view s) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.size() == 1 && b(0) < 0x80) return b(0);
  if (s.size() == 2 && (b(0) & 0xE0) == 0xC0 && (b(1) & 0xC0) == 0x80) {
    char32_t cp = ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
    return cp >= 0x80 ? cp : 0;
  }
  if (s.size() == 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80) {
    char32_t cp = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    return cp >= 0x800 ? cp : 0;
  }
  return 0;
}

TEST(Cp437, EveryGlyphIsWellFormedUtf8OfItsCodePointAndNeverAControl) {
  for (int i = 0; i < 256; ++i) {
    const auto byte = static_cast<uint8_t>(i);
    const char32_t cp = Cp437CodePoint(byte);
    SCOPED_TRACE(i);
    EXPECT_EQ(DecodeOne(Cp437Glyph(byte)), cp);
    // C0, DEL and C1 would act on the terminal.
    EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(Cp437, PrintableAsciiIsItselfAndOnlyNulSharesAGlyph) {
  std::set<char32_t> seen;
  for (int i = 0; i < 256; ++i) {
    const auto byte = static_cast<uint8_t>(i);
    if (i >= 0x20 && i <= 0x7E) {
      EXPECT_EQ(Cp437Glyph(byte), std::string(1, static_cast<char>(i)));
    }
    if (i != 0) {
      EXPECT_TRUE(seen.insert(Cp437CodePoint(byte)).second) << "byte " << i;
    }
  }
  EXPECT_EQ(Cp437CodePoint(0x00), U' ');
}

// Every byte against the code page written out by hand: among them the box
// pieces of the title box and the mark that shortens a console line.
TEST(Cp437, EveryByteHasItsGlyph) {
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(Cp437CodePoint(static_cast<uint8_t>(i)), testing::kCp437[i]) << std::hex << i;
  }
}

TEST(Cp437, TextConvertsByteByByte) {
  EXPECT_EQ(Cp437ToUtf8(std::string("A\x00\xDA\xC4\x1B[2J", 8)), "A \u250C\u2500\u2190[2J");
  std::string out = "x";
  AppendCp437(out, "\x10");
  EXPECT_EQ(out, "x\u25BA");
}

}  // namespace
}  // namespace quillet
