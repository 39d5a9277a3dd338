/*
 * Checks the lookup that turns a level into a template name through the [VALPATH] section of
 * QUILLET.INI. The tests write a settings file into the harness's tree and call NewLevel through
 * Run, which gives -1 when the call came back and the exit code when it ended the program. The
 * reader's current section outlives a lookup, so a result can depend on the lookups made before it
 * with the same harness.
 */
#include "validate/level_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace quillet::testing {
namespace {

// Quotes come off in two steps, one pair in the reader and one in the lookup. So """ leaves a
// single quote, which gives an empty name, while ""A" leaves "A with a quote at one end only,
// which stays.
TEST(NewLevel, FindsTheTemplateNameOfALevel) {
  struct Case {
    const char* what;
    const char* ini;
    const char* level;
    const char* want;
  } cases[] = {
      {"keys are whole texts: 10", "[VALPATH]\r\n1 = A\r\n10 = B\r\n", "10", "B"},
      {"keys are whole texts: 1", "[VALPATH]\r\n10 = B\r\n1 = A\r\n", "1", "A"},
      {"no number compare", "[VALPATH]\r\n010 = A\r\n+10 = B\r\n", "10", ""},
      {"a key runs up to its blank", "[VALPATH]\r\n5=NEWUSER\r\n5= OTHER\r\n", "5", ""},
      {"two pairs of quotes", "[VALPATH]\r\n5 = \"\"NEWUSER\"\"\r\n", "5", "NEWUSER"},
      {"blanks inside quotes stay", "[VALPATH]\r\n5 = \"NEW USER\"\r\n", "5", "NEW USER"},
      {"a lone quote left by the reader", "[VALPATH]\r\n5 = \"\"\"\r\n", "5", ""},
      {"a quote at one end only stays", "[VALPATH]\r\n5 = \"\"A\"\r\n", "5", "\"A"},
      {"case kept", "[VALPATH]\r\n5 = newuser\r\n", "5", "newuser"},
      {"first entry wins", "[VALPATH]\r\n5 = FIRST\r\n5 = SECOND\r\n", "5", "FIRST"},
      {"first section wins", "[VALPATH]\r\n5 = FIRST\r\n[VALPATH]\r\n5 = SECOND\r\n", "5", "FIRST"},
      {"a later section counts", "[VALPATH]\r\n6 = SIX\r\n[OTHER]\r\n[valpath]\r\n5 = FIVE", "5",
       "FIVE"},
      {"other sections never", "[GENERAL]\r\n5 = NEWUSER\r\n[VALPATHS]\r\n5 = X\r\n", "5", ""},
      {"no entry", "[VALPATH]\r\n6 = SIX\r\n", "5", ""},
      {"level 0", "[VALPATH]\r\n0 = ZERO\r\n", "0", "ZERO"},
      {"level 65535", "[VALPATH]\r\n65535 = TOP\r\n", "65535", "TOP"},
      {"empty file", "", "5", ""},
  };
  Harness h;
  for (const Case& c : cases) {
    h.tree.WriteIni(c.ini);
    // One harness serves the whole table, so the section left by the case before must be cleared.
    h.ini.SetSection("");
    // Stays in place if the call ends early; an empty start value would look like the valid answer
    // "no entry".
    std::string got = "(ended)";
    EXPECT_EQ(h.Run([&] { got = NewLevel(h.log, h.ini, c.level); }), -1) << c.what;
    EXPECT_EQ(got, c.want) << c.what;
    // Closed again on every path, with no handle kept.
    EXPECT_TRUE(h.ini.closed()) << c.what;
    EXPECT_FALSE(h.ini.isOpen()) << c.what;
  }
}

TEST(NewLevel, SectionCarriesOverBetweenLookups) {
  // Lines above the first header stand in the section the reader was left in.
  Harness h;
  h.tree.WriteIni("5 = TOP\r\n[VALPATH]\r\n5 = BELOW\r\n[GENERAL]\r\nLOGLEVEL = 4\r\n");
  std::vector<std::string> got;
  for (const char* level : {"5", "5", "9", "5"}) {
    ASSERT_EQ(h.Run([&] { got.push_back(NewLevel(h.log, h.ini, level)); }), -1);
  }
  // Fresh: no section, so BELOW; left in VALPATH by the match, so TOP; a
  // lookup that reads to the end leaves GENERAL, so BELOW again.
  EXPECT_EQ(got, (std::vector<std::string>{"BELOW", "TOP", "", "BELOW"}));
}

TEST(NewLevel, ReadsTheFileOfTheCurrentDirectoryAfresh) {
  Harness h;
  h.tree.WriteIni("[VALPATH]\r\n5 = OLD\r\n");
  std::string first, second;
  ASSERT_EQ(h.Run([&] { first = NewLevel(h.log, h.ini, "5"); }), -1);
  // Same harness and reader as before: anything kept from the first reading would give OLD again.
  h.tree.WriteIni("[VALPATH]\r\n5 = NEW\r\n");
  ASSERT_EQ(h.Run([&] { second = NewLevel(h.log, h.ini, "5"); }), -1);
  EXPECT_EQ(first, "OLD");
  EXPECT_EQ(second, "NEW");
}

TEST(NewLevel, WritesItsTraceAndOpeningLines) {
  Harness h(6);
  h.tree.WriteIni("[VALPATH]\r\n5 = NEWUSER\r\n");
  ASSERT_EQ(h.Run([&] { NewLevel(h.log, h.ini, "5"); }), -1);
  EXPECT_EQ(h.Log(), (std::vector<std::string>{
                         "+ Begin, Quillet v1.00",
                         "  QUILLET - \"Function NewLevel(OldLevel: String): String;\"",
                         "# Opening to read: QUILLET.INI",
                     }));
}

TEST(NewLevel, MissingSettingsFileIsFatalAfterTheOpeningLine) {
  Harness h;
  int code = h.Run([&] { NewLevel(h.log, h.ini, "5"); });
  EXPECT_EQ(code, 2);
  // The line is logged before the file is opened, so it is the last one when the opening fails.
  EXPECT_EQ(h.Log().back(), "# Opening to read: QUILLET.INI");
  EXPECT_EQ(h.log.lastMsg(), "Opening to read: QUILLET.INI");
}

}  // namespace
}  // namespace quillet::testing
