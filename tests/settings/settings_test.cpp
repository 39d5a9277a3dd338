/*
 * Checks how the settings are read: the number rule for LOGLEVEL, the rule for the program's
 * directory, and ReadSettings, which opens QUILLET.INI there, runs an IniFile through it to the
 * end and hands the [DRIVES] map to the environment. The fixture keeps one environment and one
 * reader for all rows of a table, so call counts and the reader's section are cleared between rows
 * where they matter.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/ini_file.h"
#include "support/counting_env.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using testing::CountingEnv;
using testing::RunEndCodeOf;
using testing::TempDir;
using testing::TestEnv;
using testing::WriteFile;

TEST(LogLevelNumberTest, Values) {
  struct Case {
    std::string value;
    int level;
  };
  // The text is read as a signed 32-bit number and the low 8 bits are kept: 300 is 256 + 44 and
  // gives 44, -1 gives 255. Text that is not a number in full gives 0, so "7 " fails on its
  // trailing blank. -2147483649 must give 0 as out of range; wrapped round it would give 255.
  const Case cases[] = {
      {"7", 7},
      {"06", 6},
      {"300", 44},
      {"256", 0},
      {"-1", 255},
      {"$1F", 31},
      {"abc", 0},
      {"3 ; note", 0},
      {"", 0},
      // Leading blanks and signs.
      {"   7", 7},
      {"+7", 7},
      {"-0", 0},
      {"-255", 1},
      {"000000000000300", 44},
      // Hexadecimal: either case, all 32 bits, a sign before the "$".
      {"$ff", 255},
      {"$Ab", 171},
      {"$FFFFFFFF", 255},
      {"$0000000105", 5},
      {"$100000000", 0},
      {"-$1", 255},
      {"+$10", 16},
      // The signed 32-bit range of decimals.
      {"2147483647", 255},
      {"2147483648", 0},
      {"-2147483648", 0},
      {"-2147483647", 1},
      {"-2147483649", 0},
      {"99999999999999999999", 0},
      // Not numbers.
      {"7 ", 0},
      {"+", 0},
      {"-", 0},
      {"$", 0},
      {"-$", 0},
      {"$-1", 0},
      {"--1", 0},
      {"0x1F", 0},
      {"1F", 0},
      {"$1G", 0},
      {"1e2", 0},
      {"\t7", 0},
      {"   ", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LogLevelNumber(c.value), c.level) << "<" << c.value << ">";
}

class ReadSettingsTest : public ::testing::Test {
 protected:
  ReadSettingsTest() : test_(dir_.path()), env_(&test_), ini_(env_) {
    // A program in bin keeps its directory apart from the current one, so reading the wrong
    // QUILLET.INI shows.
    test_.programPath = dir_ / "bin/quillet";
  }

  TempDir dir_;
  TestEnv test_;
  CountingEnv env_;
  IniFile ini_;
};

TEST_F(ReadSettingsTest, SettingsOfTheFile) {
  struct Case {
    const char* what;
    std::string content;
    int level;
    std::string path;
    DriveMap drives = {};
  };
  // Level 2 and an empty path are what stays when no line sets them. LOGLEVEL=5 keeps 2 because
  // without blanks the key is the whole LOGLEVEL=5 and matches nothing, while "3 ; errors" does
  // reach the setting, is no number and gives 0.
  const Case cases[] = {
      {"empty file", "", 2, ""},
      {"no GENERAL or PATHS section", "[VALPATH]\r\n5 = NEWUSER\r\n", 2, ""},
      {"the example file",
       "; settings of the validation run\r\n[GENERAL]\r\nLOGLEVEL = 4\r\n[PATHS]\r\n"
       "LOGPATH = C:\\PB\\LOGS\\VALIDATE.LOG\r\n[VALPATH]\r\n; user level = template name\r\n"
       "5 = NEWUSER\r\n10 = NEWUSER\r\n20 = SUPPORTER\r\n",
       4, "C:\\PB\\LOGS\\VALIDATE.LOG"},
      {"LOGLEVEL=5 without blanks", "[GENERAL]\r\nLOGLEVEL=5\r\n", 2, ""},
      {"LOGLEVEL = 300", "[GENERAL]\r\nLOGLEVEL = 300\r\n", 44, ""},
      {"LOGLEVEL = abc", "[GENERAL]\r\nLOGLEVEL = abc\r\n", 0, ""},
      {"trailing remark", "[GENERAL]\r\nLOGLEVEL = 3 ; errors\r\n", 0, ""},
      {"wrong sections", "[GENERAL]\r\nLOGPATH = A.LOG\r\n[PATHS]\r\nLOGLEVEL = 6\r\n", 2, ""},
      {"lower case names, value keeps its case",
       "[general]\r\nloglevel = 6\r\n[paths]\r\nlogpath = c:\\Logs\\q.log\r\n", 6,
       "c:\\Logs\\q.log"},
      {"quoted LOGPATH", "[PATHS]\r\nLOGPATH = \"C:\\MY LOGS\\Q.LOG\"\r\n", 2,
       "C:\\MY LOGS\\Q.LOG"},
      {"last line without line end", "[GENERAL]\r\nLOGLEVEL = 1", 1, ""},
      {"last value wins",
       "[GENERAL]\r\nLOGLEVEL = 4\r\n[PATHS]\r\nLOGPATH = A\r\n[GENERAL]\r\nLOGLEVEL = 5\r\n"
       "[PATHS]\r\nLOGPATH = B\r\n",
       5, "B"},
      {"drives", "[DRIVES]\r\nC = /srv/bbs/c\r\nd = relative/d\r\n[GENERAL]\r\nLOGLEVEL = 4\r\n", 4,
       "", DriveMap{{'C', "/srv/bbs/c"}, {'D', "relative/d"}}},
      {"the first and the last letter", "[DRIVES]\r\nA = /a\r\nz = /z\r\n", 2, "",
       DriveMap{{'A', "/a"}, {'Z', "/z"}}},
      {"a drive given twice takes its last value",
       "[DRIVES]\r\nC = /one\r\n[GENERAL]\r\n[DRIVES]\r\nc = /two\r\n", 2, "",
       DriveMap{{'C', "/two"}}},
      {"keys that are no drive letter", "[DRIVES]\r\nCD = /x\r\nC: = /y\r\n1 = /z\r\n", 2, "", {}},
      {"empty value takes the drive away", "[DRIVES]\r\nC = /one\r\nE = /e\r\nC =\r\n", 2, "",
       DriveMap{{'E', "/e"}}},
      {"drive letters in another section", "[PATHS]\r\nC = /srv\r\n", 2, ""},
  };
  for (const Case& c : cases) {
    WriteFile(dir_ / "bin/QUILLET.INI", c.content);
    // The reader still holds the last section of the row before; cleared, no row depends on its
    // neighbour.
    ini_.SetSection("");
    env_.setDrivesCalls = 0;
    const Settings settings = ReadSettings(env_, ini_);
    EXPECT_EQ(settings.LOGLEVEL, c.level) << c.what;
    EXPECT_EQ(settings.LOGPATH, c.path) << c.what;
    // The whole map is compared, so each run must replace the drives of the previous row: the row
    // with keys that are no drive letter expects none, straight after a row that set C.
    EXPECT_EQ(env_.drives, c.drives) << c.what;
    // One call is due per run, even when the file names no drive.
    EXPECT_EQ(env_.setDrivesCalls, 1) << c.what;
    EXPECT_TRUE(ini_.closed()) << c.what;
    EXPECT_EQ(env_.lastOpenMode, OpenMode::kReadLinked) << c.what;
  }
}

// The settings file is looked for in the directory of the program's path;
// a path without any directory means the current directory.
TEST_F(ReadSettingsTest, FileIsFoundInTheProgramDirectory) {
  // Three files with three levels, so the level read tells which file was opened.
  WriteFile(dir_ / "QUILLET.INI", "[GENERAL]\r\nLOGLEVEL = 3\r\n");
  WriteFile(dir_ / "bin/QUILLET.INI", "[GENERAL]\r\nLOGLEVEL = 7\r\n");
  WriteFile(dir_ / "dos/util/QUILLET.INI", "[GENERAL]\r\nLOGLEVEL = 9\r\n");
  struct Case {
    std::string programPath;
    int level;
  };
  const Case cases[] = {
      {dir_ / "bin/quillet", 7},     {"quillet", 3},           {"", 3},     {"bin/quillet", 7},
      {"dos\\util\\QUILLET.EXE", 9}, {"dos/util\\quillet", 9}, {"bin/", 7},
  };
  for (const Case& c : cases) {
    test_.programPath = c.programPath;
    EXPECT_EQ(ReadSettings(env_, ini_).LOGLEVEL, c.level) << c.programPath;
  }
}

// The rule itself, as every reader of the program's directory takes it: up
// to and with the last separator of either kind, nothing without one.
TEST(ProgramDirOf, KeepsThePathUpToItsLastSeparator) {
  struct Case {
    const char* programPath;
    const char* dir;
  };
  // The separator stays in the result, so a file name can be appended as it is. In
  // dos/util\quillet the backslash comes last and decides.
  const Case cases[] = {
      {"/usr/bin/quillet", "/usr/bin/"},
      {"quillet", ""},
      {"", ""},
      {"C:\\PB\\QUILLET.EXE", "C:\\PB\\"},
      {"dos/util\\quillet", "dos/util\\"},
      {"bin/", "bin/"},
      {"./quillet", "./"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramDirOf(c.programPath), c.dir) << c.programPath;
}

TEST_F(ReadSettingsTest, SectionOfTheLastLineCarriesOverToTheNextUse) {
  WriteFile(dir_ / "bin/QUILLET.INI", "[GENERAL]\r\nLOGLEVEL = 4\r\n[VALPATH]\r\n5 = NEWUSER\r\n");
  // Reading goes on past the lines that hold settings, so the later [VALPATH] header still reaches
  // the reader's section.
  ReadSettings(env_, ini_);
  EXPECT_EQ(ini_.section(), "VALPATH");
}

TEST_F(ReadSettingsTest, MissingFileEndsTheRunWithCode2) {
  // Creates bin without a settings file in it, so that the file is what is missing and not its
  // directory, which has a code of its own.
  WriteFile(dir_ / "bin/quillet", "");
  EXPECT_EQ(RunEndCodeOf([&] { ReadSettings(env_, ini_); }), kFileNotFound);
  EXPECT_EQ(env_.setDrivesCalls, 0);
}

}  // namespace
}  // namespace quillet
