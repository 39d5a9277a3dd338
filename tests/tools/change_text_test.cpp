// How history and revert word the change of one field, and the bare values
// a script gets, for every kind of field the journal holds.

#include <gtest/gtest.h>

#include <string>

#include "bbsfile/change_text.h"
#include "validate/journal_format.h"

namespace quillet::testing {
namespace {

struct ChangeCase {
  const char* token;  // as the journal holds the change
  const char* text;   // ChangeText
  const char* old;    // ChangeValues
  const char* now;
};

TEST(ChangeText, EveryKindOfFieldInWordsAndAsBareValues) {
  const ChangeCase cases[] = {
      {"level=10>20", "level 10 -> 20", "10", "20"},
      {"credit=0>500", "credit 0 -> 500", "0", "500"},
      {R"(comment="">"Welcome")", R"(comment "" -> "Welcome")", "", "Welcome"},
      // Code page 437 bytes: ü is 0x81, ß 0xE1.
      {R"(comment="Grüße">"")", R"(comment "Grüße" -> "")", "Grüße", ""},
      // A text with a quote and a blank stays one quoted piece.
      {R"(comment="say \"hi\"">"x y")", R"(comment "say "hi"" -> "x y")", "say \"hi\"", "x y"},
      {R"(expiry="00-00-00">"04-03-27")", "expiry 00-00-00 -> 04-03-27", "00-00-00", "04-03-27"},
      // What is no date in the date's field is quoted, so that it is seen.
      {R"(expiry="">"04-03-27")", R"(expiry "" -> 04-03-27)", "", "04-03-27"},
      {R"(expiry="12-31-9x">"04-03-27")", R"(expiry "12-31-9x" -> 04-03-27)", "12-31-9x",
       "04-03-27"},
      {"flags=+AB-C", "flags +AB -C", "C", "AB"},
      {"flags=+Z1", "flags +Z1", "", "Z1"},
      {"flags=-6", "flags -6", "6", ""},
      {"attribute.bit4=0>1", "attribute.bit4 0 -> 1", "0", "1"},
      {"ext.bits172.bit3=1>0", "ext.bits172.bit3 1 -> 0", "1", "0"},
      {"ext.word162=0>5", "ext.word162 0 -> 5", "0", "5"},
      {"ext.long164=0x00000000>0x80000000", "ext.long164 0x00000000 -> 0x80000000", "0x00000000",
       "0x80000000"},
      // A revert's change it left: the board's value since, and the pass's.
      {"!credit=500>900", "credit left at 900 (the pass set 500)", "500", "900"},
      {R"(!comment="Welcome">"Sysop's friend")",
       R"(comment left at "Sysop's friend" (the pass set "Welcome"))", "Welcome", "Sysop's friend"},
      {"!flags=+A-B", "flags left at +A -B (the pass set the opposite)", "B", "A"},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.token);
    FieldChange change;
    ASSERT_TRUE(ParseChange(c.token, &change));
    EXPECT_EQ(bbsfile::ChangeText(change), c.text);
    std::string old = "?", now = "?";
    bbsfile::ChangeValues(change, &old, &now);
    EXPECT_EQ(old, c.old);
    EXPECT_EQ(now, c.now);
  }
}

// A byte below the blank in a text shows as its glyph, never as a control
// character on the sysop's terminal.
TEST(ChangeText, ControlBytesOfATextShowAsGlyphs) {
  FieldChange change;
  change.field = FindGovernedField("comment");
  change.oldText = "a\x1b[2Jb";
  change.newText = std::string(1, '\n');
  EXPECT_EQ(bbsfile::ChangeText(change), "comment \"a\xe2\x86\x90[2Jb\" -> \"\xe2\x97\x99\"");
  std::string old, now;
  bbsfile::ChangeValues(change, &old, &now);
  EXPECT_EQ(now.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace quillet::testing
