// Boards in directories whose names are not plain ASCII, on Windows: in any
// language, with spaces, or longer than CONFIG.PRO holds. CONFIG.PRO names
// the user files as a DOS board writes them (code page 437), as older tools
// wrote them (UTF-8), or by the directory's short name; the pass validates,
// and check and preview foresee what it does.

#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/records.h"
#include "platform/fs_path.h"
#include "platform/wide_text.h"
#include "support/bbs_tree.h"
#include "support/board.h"
#include "support/command.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

// The short (8.3) name Windows keeps for `dir`, or "" when it keeps none.
std::string ShortName(const std::string& dir) {
  std::u16string wide = WideFromBytes(dir);
  std::wstring w(wide.begin(), wide.end());
  wchar_t out[MAX_PATH];
  DWORD n = GetShortPathNameW(w.c_str(), out, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "";
  return Utf8FromWide(std::u16string(out, out + n));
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
    return RunCommand(argv, dir, &env);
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
    const std::string users = ReadFile(dir + "\\USERS.BBS");

    CommandResult check = Run(dir, {QUILLET_BBSFILE, "check", dir});
    EXPECT_LE(check.status, 1) << check.out << check.err;
    CommandResult preview = Run(dir, {QUILLET_BBSFILE, "preview", dir});
    EXPECT_EQ(preview.status, 0) << preview.out << preview.err;
    EXPECT_EQ(ReadFile(dir + "\\USERS.BBS"), users) << "preview changed the board";

    CommandResult pass = Run(dir, {dir + "\\quillet.exe", "V"});
    EXPECT_EQ(pass.status, 0) << pass.out << pass.err;
    EXPECT_EQ(ReadFile(dir + "\\USERS.BAK"), users);
    EXPECT_NE(ReadFile(dir + "\\USERS.BBS"), users) << "no user validated";
    EXPECT_NE(ReadFile(dir + "\\Q.LOG").find("Validated"), std::string::npos);
  }
}

}  // namespace
}  // namespace quillet::testing
#endif  // _WIN32
