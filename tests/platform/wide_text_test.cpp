#include "platform/wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

struct WideCase {
  const char* what;
  std::string bytes;
  std::u16string wide;
};

// One string may hold UTF-8 from the system and DOS bytes from a board's
// file; each byte is read by what it forms.
TEST(WideFromBytes, ReadsUtf8WhereItIsAndCodePage437Elsewhere) {
  const WideCase cases[] = {
      {"ASCII as itself", "C:\\PB\\USERS\\", u"C:\\PB\\USERS\\"},
      {"UTF-8 letter", "C:\\B\xC3\xB6rse", u"C:\\B\u00F6rse"},
      {"Cyrillic UTF-8", "C:\\\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0",
       u"C:\\\u0414\u043E\u0441\u043A\u0430"},
      {"CP437 letter alone", "C:\\B\x94rse", u"C:\\B\u00F6rse"},
      {"both in one path", "C:\\B\xC3\xB6rse\\M\x81LLER\\", u"C:\\B\u00F6rse\\M\u00FCLLER\\"},
      {"a lead byte with no follower", "A\xC3", u"A\u251C"},
      {"an overlong slash is no UTF-8", "\xC0\xAF", u"\u2514\u00BB"},
      {"an encoded surrogate is no UTF-8", "\xED\xA0\x80", u"\u03C6\u00E1\u00C7"},
      {"a four-byte character", "\xF0\x9F\x98\x80", u"\U0001F600"},
      // 0xF5 is the lower half of an integral in code page 437.
      {"past U+10FFFF is no UTF-8", "\xF5\x80\x80\x80", u"\u2321\u00C7\u00C7\u00C7"},
      {"control bytes stay themselves", std::string("a\x01\x1F", 3), u"a\u0001\u001F"},
  };
  for (const WideCase& c : cases) {
    EXPECT_EQ(WideFromBytes(c.bytes), c.wide) << c.what;
  }
}

TEST(WideFromBytes, TakesAnotherCodePageForTheDosBytes) {
  // Not code page 866 itself: every high byte a letter of its own.
  HighHalf other{};
  for (int b = 0x80; b <= 0xFF; ++b) other[b - 0x80] = static_cast<char16_t>(0x0400 + b);
  EXPECT_EQ(WideFromBytes("A\x84", &other), u"A\u0484");
  // UTF-8 is read as UTF-8 whatever the table.
  EXPECT_EQ(WideFromBytes("\xC3\xB6", &other), u"\u00F6");
  // DOS text alone reads every high byte by the table, also those that
  // form UTF-8 by chance (866's "ска").
  EXPECT_EQ(WideFromBytes("\xE1\xAA\xA0"), u"\u1AA0");
  EXPECT_EQ(WideFromDosBytes("\xE1\xAA\xA0", &other), u"\u04E1\u04AA\u04A0");
  EXPECT_EQ(WideFromDosBytes("B\x94rse\xC3\xB6"), u"B\u00F6rse\u251C\u2562");
}

TEST(HoldsDosBytes, TellsDosTextFromUtf8) {
  EXPECT_FALSE(HoldsDosBytes("C:\\PB"));
  EXPECT_FALSE(HoldsDosBytes("C:\\B\xC3\xB6rse"));
  EXPECT_TRUE(HoldsDosBytes("C:\\B\x94rse"));
}

TEST(Utf8FromWide, RoundTripsAndMarksLoneSurrogates) {
  for (std::string s : {"C:\\B\xC3\xB6rse", "\xD0\x94\xD0\xBE", "\xF0\x9F\x98\x80", "plain"}) {
    EXPECT_EQ(Utf8FromWide(WideFromBytes(s)), s);
  }
  EXPECT_EQ(Utf8FromWide(u"a\xD800"
                         u"b"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(Cp437FromUtf8, WritesWhatADosBoardWrites) {
  std::string dos;
  EXPECT_TRUE(Cp437FromUtf8("C:\\B\xC3\xB6rse\\", &dos));
  EXPECT_EQ(dos, "C:\\B\x94rse\\");
  EXPECT_TRUE(Cp437FromUtf8("\xE2\x94\x80", &dos));  // a box piece
  EXPECT_EQ(dos, "\xC4");
  // Cyrillic has no place in code page 437.
  EXPECT_FALSE(Cp437FromUtf8("C:\\\xD0\x94\xD0\xBE", &dos));
  EXPECT_EQ(dos, "C:\\??");
  // Nor has a byte that is no UTF-8.
  EXPECT_FALSE(Cp437FromUtf8("C:\\\x94", &dos));
}

}  // namespace
}  // namespace quillet
