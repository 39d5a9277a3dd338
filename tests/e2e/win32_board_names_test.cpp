// Boards in directories whose names are not plain ASCII, on Windows: in any
// language, with spaces, or longer than CONFIG.PRO holds. CONFIG.PRO names
// the user files as a DOS board writes them (code page 437), as older tools
// wrote them (UTF-8), or by the directory's short name; the pass validates,
// and check and preview foresee what it does.

#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/records.h"
#include "platform/fs_path.h"
#include "platform/short_path.h"
#include "platform/wide_text.h"
#include "support/bbs_tree.h"
#include "support/board.h"
#include "support/command.h"
#include "support/test_env.h"
#include "support/tool_text.h"

namespace quillet::testing {
namespace {

// The short (8.3) name Windows keeps for `dir`, or "" when it keeps none.
std::string ShortName(const std::string& dir) {
  std::string dos;
  return ShortPathOf(dir, &dos) ? dos : "";
}

struct NamedBoard {
  const char* what;
  std::string name;                                  // the directory, UTF-8
  std::string (*userFiles)(const std::string& dir);  // what CONFIG.PRO holds
};

std::string AsCp437(const std::string& dir) {
  std::string dos;
  EXPECT_TRUE(Cp437FromUtf8(dir, &dos)) << dir;
  return dos + "\\";
}
std::string AsUtf8(const std::string& dir) {
  return dir + "\\";
}
std::string ByShortName(const std::string& dir) {
  return ShortName(dir) + "\\";
}

const std::string kLong = "a board directory whose name alone is longer than CONFIG.PRO holds";

class WindowsBoardNames : public CommandTest {
 protected:
  // The board of MakeBoard(9) in `dir`, every file in one directory, the
  // program beside its settings.
  void Lay(const std::string& dir, const std::string& userFiles) {
    std::filesystem::create_directories(FsPath(dir));
    Board b = MakeBoard(9);
    WriteConfigPro(dir, userFiles);
    WriteFile(dir + "\\TEMPLATE.PB", Bytes(b.templates));
    WriteFile(dir + "\\USERS.BBS", Bytes(b.users));
    WriteFile(dir + "\\USERSPB.BBS", Bytes(b.exts));
    // The log named in the settings as the sysop typed them: the DOS form
    // of the directory where it has one.
    std::string logDir;
    if (!Cp437FromUtf8(dir, &logDir)) logDir = dir;
    WriteFile(dir + "\\QUILLET.INI", "[GENERAL]\r\nLOGLEVEL = 4\r\n[PATHS]\r\nLOGPATH = " + logDir +
                                         "\\Q.LOG\r\n[VALPATH]\r\n5 = NEWUSER\r\n10 = REGULAR\r\n");
    std::filesystem::copy_file(FsPath(QUILLET_BINARY), FsPath(dir + "\\quillet.exe"));
  }

  CommandResult Run(const std::string& dir, std::vector<std::string> argv) {
    std::vector<std::string> env = {"PROBOARD=" + dir};
    CommandResult r = RunCommand(argv, dir, &env);
    r.out = ToolText(r.out);
    r.err = ToolText(r.err);
    return r;
  }

  // check, then preview, then the pass itself on the board in `dir`: check
  // and preview foresee a good pass, which validates as many users as
  // preview said. The board's user files are in `dir` too.
  void ForeseenAndRun(const std::string& dir) {
    const std::string users = ReadFile(dir + "\\USERS.BBS");
    CommandResult check = Run(dir, {QUILLET_BBSFILE, "check", dir});
    EXPECT_LE(check.status, 1) << check.out << check.err;
    EXPECT_NE(check.out.find("would run a pass to its end (exit code 0)"), std::string::npos)
        << check.out;
    CommandResult preview = Run(dir, {QUILLET_BBSFILE, "preview", dir});
    EXPECT_EQ(preview.status, 0) << preview.out << preview.err;
    EXPECT_EQ(ReadFile(dir + "\\USERS.BBS"), users) << "preview changed the board";

    CommandResult pass = Run(dir, {dir + "\\quillet.exe", "V"});
    EXPECT_EQ(pass.status, 0) << pass.out << pass.err;
    EXPECT_EQ(ReadFile(dir + "\\USERS.BAK"), users);
    EXPECT_NE(ReadFile(dir + "\\USERS.BBS"), users) << "no user validated";
    const int foreseen = NumberAfter(preview.out, "\nvalidated: ");
    EXPECT_GT(foreseen, 0) << preview.out;
    EXPECT_EQ(NumberAfter(pass.out, "Validated "), foreseen) << pass.out;
  }

  static int NumberAfter(const std::string& text, const std::string& head) {
    size_t at = text.find(head);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + head.size());
  }

  TempDir t;
};

TEST_F(WindowsBoardNames, ThePassValidatesAndCheckAndPreviewForeseeIt) {
  const NamedBoard boards[] = {
      {"German, in code page 437", "B\xC3\xB6rse", AsCp437},
      {"German, in UTF-8", "B\xC3\xB6rse", AsUtf8},
      {"Russian, in UTF-8", "\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0", AsUtf8},
      {"Russian, by its short name", "\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0", ByShortName},
      {"with spaces", "my board", AsCp437},
      {"longer than CONFIG.PRO holds", kLong, ByShortName},
  };
  int n = 0;
  for (const NamedBoard& b : boards) {
    SCOPED_TRACE(b.what);
    const std::string dir = t / (std::to_string(++n) + "\\" + b.name);
    std::filesystem::create_directories(FsPath(dir));
    std::string userFiles = b.userFiles(dir);
    if (userFiles == "\\") {
      ADD_FAILURE() << "no short name for " << dir;
      continue;
    }
    ASSERT_LE(userFiles.size(), config::kUserFilesPathWidth) << userFiles;
    Lay(dir, userFiles);
    ForeseenAndRun(dir);
    EXPECT_NE(ReadFile(dir + "\\Q.LOG").find("Validated"), std::string::npos);
  }
}

// The same names, the board laid out by `bbsfile make` as a sysop makes
// one: in the directory itself, and as the drive of DOSBox.
TEST_F(WindowsBoardNames, BoardsMadeByBbsfileValidate) {
  const struct {
    const char* what;
    std::string name;
    bool dosbox;
  } boards[] = {
      {"German", "B\xC3\xB6rse", false},
      {"Russian", "\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0", false},
      {"with spaces", "my board", false},
      {"longer than CONFIG.PRO holds", kLong, false},
      {"German, under DOSBox", "B\xC3\xB6rse", true},
      {"Russian with spaces, under DOSBox", "\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0 C", true},
  };
  int n = 0;
  for (const auto& b : boards) {
    SCOPED_TRACE(b.what);
    const std::string dir = t / (std::to_string(++n) + "\\" + b.name);
    std::vector<std::string> make = {QUILLET_BBSFILE, "make", dir, "--users", "30", "--seed", "7"};
    if (b.dosbox) make.push_back("--dosbox");
    CommandResult made = RunCommand(make);
    ASSERT_EQ(made.status, 0) << ToolText(made.out) << ToolText(made.err);
    const std::string board = b.dosbox ? dir + "\\PB" : dir;
    std::filesystem::copy_file(FsPath(QUILLET_BINARY), FsPath(board + "\\quillet.exe"));
    if (b.dosbox) {
      // The user files lie below the board, where DOSBox's C:\PB\USERS is.
      const std::string users = ReadFile(board + "\\USERS\\USERS.BBS");
      CommandResult pass = Run(board, {board + "\\quillet.exe", "V"});
      EXPECT_EQ(pass.status, 0) << pass.out << pass.err;
      EXPECT_EQ(ReadFile(board + "\\USERS\\USERS.BAK"), users);
      EXPECT_NE(ReadFile(board + "\\USERS\\USERS.BBS"), users) << "no user validated";
      continue;
    }
    ForeseenAndRun(board);
  }
}

}  // namespace
}  // namespace quillet::testing
#endif  // _WIN32
