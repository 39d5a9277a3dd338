/*
 * Checks the INI reader on real files: tests write QUILLET.INI into a temporary directory, then
 * drive one IniFile through SetSection, IniOpen, IniNext and, for an early stop, IniClose. The big
 * table maps file bytes to the entries expected, in order. The reader carries its section from one
 * file to the next, so a case that must not inherit one sets it before opening. The other tests
 * use the counting environment to see closes and to make reads and closes fail.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/counting_env.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using testing::CountingEnv;
using testing::RunEndCodeOf;
using testing::TempDir;
using testing::TestEnv;
using testing::WriteFile;

struct Entry {
  std::string section, key, value;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "[" << e.section << "] <" << e.key << "> = <" << e.value << ">";
}

class IniFileTest : public ::testing::Test {
 protected:
  IniFileTest() : test_(dir_.path()), env_(&test_), ini_(env_) {}

  // Every entry of `content`, read with the reader starting in `section`;
  // afterwards the reader must be closed.
  std::vector<Entry> ReadAll(const std::string& content, const std::string& section = "") {
    WriteFile(dir_ / "QUILLET.INI", content);
    IniFile& ini = ini_;
    // Without this the section left by the preceding case would leak in: "last line without line
    // end" finishes in G, and the case after it expects its first entries under an empty section.
    ini.SetSection(section);
    IniOpen(ini, "QUILLET.INI");
    EXPECT_FALSE(ini.closed());
    std::vector<Entry> out;
    while (IniNext(ini)) out.push_back({ini.section().str(), ini.key().str(), ini.value().str()});
    // IniNext closes the reader itself when it finds no further entry, so no IniClose follows the
    // loop.
    EXPECT_TRUE(ini.closed());
    return out;
  }

  // Each member is built from the one above it, and C++ initialises members in declaration order,
  // so this order must stay.
  TempDir dir_;
  TestEnv test_;
  CountingEnv env_;
  IniFile ini_;
};

TEST_F(IniFileTest, LinesAndTheEntriesTheyGive) {
  // Longer than the 255 characters kept of a line. "K = " takes 4 of them, leaving 251 for the
  // value; the other 49 must be dropped, not read as a line of their own before NEXT.
  const std::string x300(300, 'x');
  struct Case {
    const char* what;
    // A hex escape takes in all hex digits after it, so some literals below are split behind
    // "\x1A"; joined to "B = 2", the B would become part of the escape.
    std::string content;
    // Key and value are cut from the line independently: the value starts after the first =, the
    // key ends at a blank or a closing quote. So LOGLEVEL=3 gives the key LOGLEVEL=3 and still the
    // value 3.
    std::vector<Entry> entries;
    std::string startSection = "";
  };
  // The last character of a quoted value or a section line is dropped whatever it is, which is why
  // an unclosed "abc gives ab and [GENERAL gives GENERA.
  const std::vector<Case> cases = {
      // The sample lines.
      {"blanks around =", "LOGLEVEL = 3", {{"", "LOGLEVEL", "3"}}},
      {"no blank: the key runs to the first blank", "LOGLEVEL=3", {{"", "LOGLEVEL=3", "3"}}},
      {"blanks trimmed, key upper-cased, value keeps case",
       "   logpath =   c:\\pb",
       {{"", "LOGPATH", "c:\\pb"}}},
      {"no = at all", "NOVALUE", {{"", "NOVALUE", ""}}},
      {"; inside a value", "X = a ; note", {{"", "X", "a ; note"}}},
      // Quotes.
      {"quoted key keeps blanks", "\"MY KEY\" = 1", {{"", "MY KEY", "1"}}},
      {"quoted key is upper-cased", "\"my key\" = 1", {{"", "MY KEY", "1"}}},
      {"quoted key without closing quote", "\"MY KEY = 1", {{"", "MY KEY = 1", "1"}}},
      {"= inside a quoted key is the first =", "\"A=B\" = 1", {{"", "A=B", "B\" = 1"}}},
      {"quoted value keeps inner blanks", "K = \"  a b  \"", {{"", "K", "  a b  "}}},
      {"quoted value without closing quote loses its last character",
       "K = \"abc",
       {{"", "K", "ab"}}},
      {"value of a single quote", "K = \"", {{"", "K", ""}}},
      {"tab does not end a key", "KEY\t= 1", {{"", "KEY\t=", "1"}}},
      {"only a-z are upper-cased", "\x84k\xE9y = v", {{"", "\x84K\xE9Y", "v"}}},
      // Line ends and the end of the file.
      {"CR LF and CR alone end lines",
       "A = 1\r\nB = 2\rC = 3\r\n",
       {{"", "A", "1"}, {"", "B", "2"}, {"", "C", "3"}}},
      {"last line without line end", "[G]\r\nK = 1", {{"G", "K", "1"}}},
      {"LF alone ends lines",
       "A = 1\nB = 2\n[S]\nC = 3\n",
       {{"", "A", "1"}, {"", "B", "2"}, {"S", "C", "3"}}},
      {"CR LF, LF and CR mixed in one file",
       "A = 1\r\nB = 2\nC = 3\rD = 4",
       {{"", "A", "1"}, {"", "B", "2"}, {"", "C", "3"}, {"", "D", "4"}}},
      // Only the one LF right after a CR belongs to its line end.
      {"LF CR and CR CR LF end two lines, the empty one skipped",
       "[G]\n\rA = 1\r\r\nB = 2\n\nC = 3",
       {{"G", "A", "1"}, {"G", "B", "2"}, {"G", "C", "3"}}},
      {"LF ends a line of blanks", "[G]\n   \nK = 1\n", {{"G", "K", "1"}}},
      {"300-character line before an LF keeps 255",
       "K = " + x300 + "\nNEXT = 2\n",
       {{"", "K", std::string(251, 'x')}, {"", "NEXT", "2"}}},
      {"Ctrl-Z ends a file of LF lines",
       "A = 1\n\x1A"
       "B = 2\n",
       {{"", "A", "1"}}},
      {"300-character line keeps 255",
       "K = " + x300 + "\r\nNEXT = 2\r\n",
       {{"", "K", std::string(251, 'x')}, {"", "NEXT", "2"}}},
      {"Ctrl-Z ends the file",
       "A = 1\r\n\x1A"
       "B = 2\r\n",
       {{"", "A", "1"}}},
      {"Ctrl-Z inside a line",
       "A = 1\x1A"
       "2\r\nB = 2",
       {{"", "A", "1"}}},
      {"empty file", "", {}},
      {"comments and blank lines only", "; one\r\n\r\n   \r\n  ; two\r\n", {}},
      {"Ctrl-Z first",
       "\x1A"
       "A = 1",
       {}},
      // Sections.
      {"section upper-cased", "[valpath]\r\n5 = X", {{"VALPATH", "5", "X"}}},
      {"brackets alone", "[G]\r\n[]\r\nK = 1", {{"", "K", "1"}}},
      {"opening bracket alone", "[G]\r\n[\r\nK = 1", {{"", "K", "1"}}},
      {"no closing bracket loses the last letter", "[GENERAL\r\nK = 1", {{"GENERA", "K", "1"}}},
      {"blanks inside brackets stay", "  [ a b ]  \r\nK = 1", {{" A B ", "K", "1"}}},
      {"blank lines keep the section",
       "[A]\r\n\r\n   \r\nK = 1\r\n[B]\r\nL = 2",
       {{"A", "K", "1"}, {"B", "L", "2"}}},
      {"same section twice, same key twice",
       "[A]\r\nK = 1\r\n[B]\r\n[A]\r\nK = 2",
       {{"A", "K", "1"}, {"A", "K", "2"}}},
      // Key lines before the first section stand in the section left over.
      {"section carries over",
       "5 = A\r\n[G]\r\nK = 1",
       {{"VALPATH", "5", "A"}, {"G", "K", "1"}},
       "VALPATH"},
      {"section carries over an empty file", "", {}, "VALPATH"},
      // A UTF-8 byte-order mark at the very start is no part of the first line.
      {"byte-order mark before the first section",
       "\xEF\xBB\xBF[GENERAL]\r\nLOGLEVEL = 4",
       {{"GENERAL", "LOGLEVEL", "4"}}},
      {"byte-order mark before a key line",
       "\xEF\xBB\xBF"
       "5 = A",
       {{"V", "5", "A"}},
       "V"},
      {"byte-order mark alone", "\xEF\xBB\xBF", {}},
      {"byte-order mark after the start is a character",
       "[G]\r\n\xEF\xBB\xBFK = 1",
       {{"G", "\xEF\xBB\xBFK", "1"}}},
      {"part of a byte-order mark is a character",
       "\xEF\xBB"
       "K = 1",
       {{"", "\xEF\xBBK", "1"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAll(c.content, c.startSection), c.entries) << c.what;
  }
}

// After the end Section is the file's last section, ready for the next use.
TEST_F(IniFileTest, SectionAfterTheEndIsTheLastOne) {
  // B has a header but no key line; the section changes when the header is read, not when an entry
  // is returned.
  ReadAll("[A]\r\nK = 1\r\n[B]\r\n; nothing\r\n");
  EXPECT_EQ(ini_.section(), "B");
}

TEST_F(IniFileTest, EarlyCloseAndReopenStartOverAtTheFirstLine) {
  WriteFile(dir_ / "QUILLET.INI", "[A]\r\nK = 1\r\nL = 2\r\n");
  IniFile& ini = ini_;
  IniOpen(ini, "QUILLET.INI");
  EXPECT_EQ(env_.lastOpenMode, OpenMode::kReadLinked);
  ASSERT_TRUE(IniNext(ini));
  EXPECT_EQ(ini.key(), "K");
  // L is still unread here. The reopened reader must give K again, so no read position may survive
  // from the first use.
  IniClose(ini);
  EXPECT_TRUE(ini.closed());
  EXPECT_FALSE(ini.isOpen());
  EXPECT_EQ(env_.closes, 1);

  IniOpen(ini, "QUILLET.INI");
  EXPECT_FALSE(ini.closed());
  ASSERT_TRUE(IniNext(ini));
  EXPECT_EQ(ini.key(), "K");
  ASSERT_TRUE(IniNext(ini));
  EXPECT_EQ(ini.key(), "L");
  EXPECT_FALSE(IniNext(ini));
  EXPECT_TRUE(ini.closed());
  // The second close came from IniNext reaching the end.
  EXPECT_EQ(env_.closes, 2);
}

TEST_F(IniFileTest, FailuresEndTheRun) {
  IniFile& ini = ini_;
  // Has to run before the file is written below: here the directory exists and just the file is
  // missing, whereas NODIR fails with the code for a bad path.
  EXPECT_EQ(RunEndCodeOf([&] { IniOpen(ini, "QUILLET.INI"); }), kFileNotFound);
  EXPECT_EQ(RunEndCodeOf([&] { IniOpen(ini, "NODIR\\QUILLET.INI"); }), kPathNotFound);

  WriteFile(dir_ / "QUILLET.INI", "K = 1\r\n");
  env_.faultPath = "QUILLET.INI";
  // The very first read fails inside IniOpen, so opening already reads from the file.
  env_.failReadNo = 1;
  EXPECT_EQ(RunEndCodeOf([&] { IniOpen(ini, "QUILLET.INI"); }), kDiskReadError);

  env_.failReadNo = 0;
  // From here on reads work and closes fail. The file holds one entry, so the second IniNext
  // reaches the end and its close ends the run.
  env_.closeCode = kInvalidHandle;
  IniOpen(ini, "QUILLET.INI");
  ASSERT_TRUE(IniNext(ini));
  EXPECT_EQ(RunEndCodeOf([&] { IniNext(ini); }), kInvalidHandle) << "close at the end";
  IniOpen(ini, "QUILLET.INI");
  EXPECT_EQ(RunEndCodeOf([&] { IniClose(ini); }), kInvalidHandle) << "early close";
}

}  // namespace
}  // namespace quillet
