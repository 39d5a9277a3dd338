// bbsfile make on Windows: CONFIG.PRO names the user files as a DOS board
// there would, QUILLET.INI maps no drive, and quillet.exe started in the
// board's directory validates the board, whatever the directory is called.
// The build compiles this file everywhere, so its tests are there on
// Windows only.
//
// make runs in-process, with its arguments as UTF-8 as the program holds
// them on Windows.

#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "bbsfile/commands.h"
#include "host/records.h"
#include "platform/env.h"
#include "platform/wide_text.h"
#include "support/bbs_tree.h"
#include "support/board_pass.h"
#include "support/command.h"
#include "support/crlf_lines.h"
#include "support/test_env.h"
#include "support/win32_inherited.h"

namespace quillet::testing {
namespace {

// `bbsfile make DIR options...` as the tool's entry point runs it.
CommandResult Make(const std::string& dir, std::vector<std::string> options) {
  options.insert(options.begin(), dir);
  std::ostringstream out;
  const bbsfile::Command* make = bbsfile::FindCommand("make");
  CommandResult r;
  try {
    auto env = NewSystemEnv("bbsfile");
    r.status = make->run({*env, "bbsfile", options, out, RightsChange::kKeep});
  } catch (const std::exception& e) {
    r.status = make->failed;
    r.err = e.what();
  }
  r.out = out.str();
  return r;
}

// The short name Windows keeps for `path`, asked of it here directly.
std::string SystemShortName(const std::string& path) {
  std::wstring in = WindowsText(path);
  wchar_t buf[MAX_PATH];
  DWORD n = GetShortPathNameW(in.c_str(), buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "";
  return Utf8FromWindows(std::wstring_view(buf, n));
}

// `dir\quillet.exe V` started in `dir` with PROBOARD naming it, as a
// scheduled task starts it.
CommandResult RunPass(const std::string& dir) {
  InstallProgram(QUILLET_BINARY, dir);
  std::vector<std::string> env = {"PROBOARD=" + dir};
  return RunCommand({dir + "\\quillet.exe", "V"}, dir, &env);
}

// Users still waiting for validation: no expiry date, no "~" comment.
size_t Waiting(const std::string& usersFile) {
  size_t n = 0;
  for (const UserRecord& u : Records<UserRecord>(ReadFile(usersFile))) {
    std::string comment = user::Comment(u);
    if (user::ExpiryDate(u) == "00-00-00" && (comment.empty() || comment[0] != '~')) ++n;
  }
  return n;
}

std::string UserFilesPathIn(const std::string& boardDir) {
  std::vector<ConfigRecord> config = Records<ConfigRecord>(ReadFile(boardDir + "\\CONFIG.PRO"));
  return config.size() == 1 ? config::UserFilesPath(config[0]) : "(no CONFIG.PRO)";
}

bool HasDrives(const std::string& boardDir) {
  std::vector<std::string> lines = CrLfLines(ReadFile(boardDir + "\\QUILLET.INI"));
  return std::find(lines.begin(), lines.end(), "[DRIVES]") != lines.end();
}

// The pass over a board as made validates every user that waits (each
// level has its template), and keeps the users as made as its backup.
void ExpectPassValidates(const std::string& boardDir, const std::string& userDir) {
  const std::string made = ReadFile(userDir + "\\USERS.BBS");
  ASSERT_GT(Waiting(userDir + "\\USERS.BBS"), 0u);
  CommandResult pass = RunPass(boardDir);
  EXPECT_EQ(pass.status, 0) << pass.out << pass.err;
  EXPECT_EQ(Waiting(userDir + "\\USERS.BBS"), 0u);
  EXPECT_EQ(ReadFile(userDir + "\\USERS.BAK"), made);
}

class Win32Make : public ::testing::Test {};

enum class Named { kAsItIs, kShortName };

// CONFIG.PRO holds the directory in code page 437 where it can, and the
// short name where its letters or its length do not fit the field.
TEST_F(Win32Make, ConfigNamesTheDirectoryAsADosBoardThereWould) {
  const struct {
    const char* name;
    std::string folder;  // UTF-8
    std::string dos;     // what CONFIG.PRO holds after the temporary directory
    Named named;
  } cases[] = {
      {"ASCII", "Board", "\\Board", Named::kAsItIs},
      {"spaces", "My Board 2", "\\My Board 2", Named::kAsItIs},
      {"code page 437 letters", "B\xC3\xB6rse", "\\B\x94rse", Named::kAsItIs},
      {"Cyrillic", "\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0", "", Named::kShortName},
      {"longer than the field", std::string(70, 'd'), "", Named::kShortName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    const std::string dir = t.path() + "\\" + c.folder;
    CommandResult made = Make(dir, {"--users", "30", "--seed", "5"});
    EXPECT_EQ(made.status, 0) << made.err;
    if (made.status != 0) continue;
    const std::string field = UserFilesPathIn(dir);
    if (c.named == Named::kAsItIs) {
      EXPECT_EQ(field, t.path() + c.dos);
    } else {
      const std::string shortName = SystemShortName(dir);
      EXPECT_FALSE(shortName.empty());
      EXPECT_EQ(field, shortName);
      EXPECT_NE(field, dir);
      EXPECT_LE(field.size(), config::kUserFilesPathWidth);
    }
    EXPECT_FALSE(HasDrives(dir));
    ExpectPassValidates(dir, dir);
  }
}

// What make says names the directory in the text the console shows, the
// letters of CONFIG.PRO's code page 437 among it.
TEST_F(Win32Make, ClosingLineShowsTheFieldAsText) {
  TempDir t;
  const std::string dir = t.path() + "\\B\xC3\xB6rse";
  CommandResult made = Make(dir, {"--users", "3", "--seed", "1"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find("; UserFilesPath " + dir + "\n"), std::string::npos) << made.out;
}

// --dosbox: DIR is what DOSBox mounts; CONFIG.PRO names the user files
// from the board's directory, which both the DOS board (in C:\PB) and
// quillet.exe (in DIR\PB) start in.
TEST_F(Win32Make, DosBoxLayoutServesBothPrograms) {
  const struct {
    const char* name;
    std::string folder;
    std::vector<std::string> extra;
    const char* mount;
  } cases[] = {
      {"spaces", "Dos Box", {}, "mount c"},
      {"Cyrillic", "\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0", {}, "mount c"},
      {"drive D", "dosbox", {"--drive", "d"}, "mount d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    const std::string dir = t.path() + "\\" + c.folder;
    std::vector<std::string> options = {"--users", "30", "--seed", "6", "--dosbox"};
    options.insert(options.end(), c.extra.begin(), c.extra.end());
    CommandResult made = Make(dir, options);
    EXPECT_EQ(made.status, 0) << made.err;
    if (made.status != 0) continue;
    const std::string pb = dir + "\\PB";
    EXPECT_EQ(UserFilesPathIn(pb), "USERS\\");
    EXPECT_FALSE(HasDrives(pb));
    EXPECT_NE(made.out.find(std::string(c.mount) + " \"" + dir + "\"\n"), std::string::npos)
        << made.out;
    EXPECT_NE(made.out.find(" in " + pb + " "), std::string::npos) << made.out;
    ExpectPassValidates(pb, pb + "\\USERS");
  }
}

// What make cannot lay out on Windows is refused before any file of the
// board is written, with what to do.
TEST_F(Win32Make, RefusesWhatWindowsCannotName) {
  TempDir t;
  // Five long names: even their short forms overflow the field.
  std::string deep = t.path();
  for (int i = 0; i < 5; ++i) deep += "\\" + std::string(20, static_cast<char>('a' + i));
  const struct {
    const char* name;
    std::string dir;
    std::vector<std::string> extra;
    std::vector<std::string> said;
  } cases[] = {
      {"a drive letter without DOSBox",
       t.path() + "\\drive",
       {"--drive", "c"},
       {"--drive", "[DRIVES]", "leave"}},
      {"no name that fits",
       deep,
       {},
       {deep, "61 characters of code page 437", "short (8.3) name", "shorter directory"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> options = {"--users", "3", "--seed", "1"};
    options.insert(options.end(), c.extra.begin(), c.extra.end());
    CommandResult made = Make(c.dir, options);
    EXPECT_EQ(made.status, 2);
    for (const std::string& s : c.said) EXPECT_NE(made.err.find(s), std::string::npos) << made.err;
    for (const char* f : {"\\CONFIG.PRO", "\\USERS.BBS", "\\QUILLET.INI"}) {
      EXPECT_FALSE(FileExists(c.dir + f)) << f;
    }
  }
}

}  // namespace
}  // namespace quillet::testing

#endif  // _WIN32
