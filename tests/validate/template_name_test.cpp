#include "validate/template_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace quillet {
namespace {

// The rule written out plainly: the name up to its first NUL within the
// field, letters a to z upper-cased, equal to the wanted text.
bool PlainMatch(const TemplateRecord& t, const std::string& wanted) {
  std::string name;
  for (size_t i = 0; i < tmpl::kNameWidth && t[tmpl::kName + i] != 0; ++i) {
    char c = static_cast<char>(t[tmpl::kName + i]);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    name += c;
  }
  return name == wanted;
}

TemplateRecord WithName(const std::string& name, uint8_t filler = 0x5A) {
  TemplateRecord t;
  t.fill(filler);
  std::memset(t.data() + tmpl::kName, 0, tmpl::kNameWidth);
  std::memcpy(t.data() + tmpl::kName, name.data(), std::min(name.size(), tmpl::kNameWidth));
  return t;
}

TEST(UpperAsciiBytes, EveryByteValueInEveryPosition) {
  for (int pos = 0; pos < 8; ++pos) {
    for (int v = 0; v < 256; ++v) {
      unsigned char in[8] = {'a', 'z', '@', '{', 0x80, 0xE1, '`', 'Q'};
      in[pos] = static_cast<unsigned char>(v);
      unsigned char want[8];
      for (int i = 0; i < 8; ++i) {
        want[i] = in[i] >= 'a' && in[i] <= 'z' ? static_cast<unsigned char>(in[i] - 32) : in[i];
      }
      uint64_t x, got;
      std::memcpy(&x, in, 8);
      got = UpperAsciiBytes(x);
      EXPECT_EQ(std::memcmp(&got, want, 8), 0) << "byte " << v << " at " << pos;
    }
  }
}

TEST(TemplateNameMatcher, Cases) {
  struct Case {
    std::string stored;
    std::string wanted;
    bool match;
  };
  const std::string n61(61, 'n'), N61(61, 'N');
  const Case cases[] = {
      {"NEWUSER", "NEWUSER", true},
      {"NewUser", "NEWUSER", true},
      {"NEWUSER", "newuser", false},  // only the stored name is upper-cased
      {"NEWUSER", "NEWUSE", false},
      {"NEWUSE", "NEWUSER", false},
      {"NEWUSER", "NEWUSER ", false},
      {"A", "A", true},
      {"", "", true},  // Validate never asks, but the rule holds
      {"A", "", false},
      {"EIGHTCHR", "EIGHTCHR", true},  // a whole word, NUL right after it
      {"EIGHTCHRS", "EIGHTCHR", false},
      {"NINECHARS", "NINECHARS", true},
      {"\xE1x", "\xE1X", true},  // bytes above 127 stay as they are
      {"\xE1x", "\xC1X", false},
      {"@[`{", "@[`{", true},  // the neighbours of the letters
      {"`", "@", false},
      {"{", "[", false},
      {n61, N61, true},  // a name without NUL fills the field
      {n61, std::string(60, 'N'), false},
      {n61, N61 + "N", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("stored \"" + c.stored + "\" wanted \"" + c.wanted + "\"");
    TemplateRecord t = WithName(c.stored);
    EXPECT_EQ(TemplateNameMatcher(c.wanted).Matches(t.data()), c.match);
    EXPECT_EQ(PlainMatch(t, c.wanted), c.match);
  }
}

TEST(TemplateNameMatcher, NulInTheWantedTextMatchesNothing) {
  // Not even a stored name that holds the same bytes, since the name ends
  // at its NUL.
  TemplateRecord t = WithName(std::string("AB\0CD", 5));
  EXPECT_FALSE(TemplateNameMatcher(std::string("AB\0CD", 5)).Matches(t.data()));
  EXPECT_FALSE(TemplateNameMatcher(std::string("AB\0", 3)).Matches(t.data()));
  EXPECT_TRUE(TemplateNameMatcher("AB").Matches(t.data()));
}

TEST(TemplateNameMatcher, AgreesWithThePlainRuleOnDrawnNames) {
  // Names from a small alphabet, so that near misses are common.
  const char alphabet[] = {'a', 'A', 'b', 'B', 'z', 'Z', '0', '\0', '\xE1', '\xC1', '`', '@'};
  std::mt19937 rng(1996);
  auto draw = [&](size_t max) {
    std::string s(rng() % (max + 1), ' ');
    for (char& c : s) c = alphabet[rng() % sizeof alphabet];
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    TemplateRecord t = WithName(draw(tmpl::kNameWidth), static_cast<uint8_t>(rng()));
    // Half the time the wanted text is the stored name, upper-cased.
    std::string wanted = draw(12);
    if (i % 2 == 0) {
      wanted.clear();
      for (size_t k = 0; k < tmpl::kNameWidth && t[k] != 0; ++k) {
        char c = static_cast<char>(t[k]);
        wanted += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
      }
    }
    ASSERT_EQ(TemplateNameMatcher(wanted).Matches(t.data()), PlainMatch(t, wanted)) << "case " << i;
  }
}

}  // namespace
}  // namespace quillet
