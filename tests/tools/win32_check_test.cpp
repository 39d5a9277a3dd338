// bbsfile check on Windows against the real pass: for each board, check's
// verdict and the code `quillet V` then ends with on that very board agree,
// and check's lines say the Windows thing (the read-only attribute, a file
// another program holds, cmd's search, copy rather than a link, one
// separator, a drive's root). The build compiles this file everywhere, so
// its tests are there on Windows only.

#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bbsfile/program_path.h"
#include "host/records.h"
#include "platform/env.h"
#include "platform/fs_path.h"
#include "platform/short_path.h"
#include "support/board.h"
#include "support/command.h"
#include "support/test_env.h"
#include "support/tool_text.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

// `path` with the backslash throughout, as check shows a path.
std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The code check foresees for the pass: 0 for a pass that runs to its end,
// -1 when its output has no verdict.
int Foreseen(const std::string& out) {
  const std::string fails = "quillet V would fail with code ";
  size_t at = out.find(fails);
  if (at != std::string::npos) return std::atoi(out.c_str() + at + fails.size());
  return out.find("quillet V would run a pass to its end") != std::string::npos ? 0 : -1;
}

void SetReadOnly(const std::string& path, bool readOnly) {
  ASSERT_TRUE(
      SetFileAttributesA(path.c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL))
      << path;
}

// Clears the read-only attribute of every file of a directory when it goes,
// so the directory can be removed.
struct Writable {
  std::string dir;
  ~Writable() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }
};

// A command whose output is bbsfile's, read back as the UTF-8 text with
// "\n" line ends the tests compare.
CommandResult RunWide(const std::vector<std::string>& argv, const std::string& cwd,
                      const std::vector<std::string>& environment) {
  CommandResult r = RunCommand(argv, cwd, &environment);
  r.out = ToolText(r.out);
  r.err = ToolText(r.err);
  return r;
}

// `bbsfile check DIR args...` with PROBOARD naming the board and nothing
// else of the test's environment but `more`.
CommandResult Check(const MadeBoard& b, const std::string& dir,
                    const std::vector<std::string>& args = {},
                    const std::vector<std::string>& more = {}) {
  std::vector<std::string> argv = {QUILLET_BBSFILE, "check", dir};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = {"PROBOARD=" + b.dir};
  env.insert(env.end(), more.begin(), more.end());
  return RunWide(argv, "", env);
}

// The short (8.3) name of the directory `dir`, or empty where the system
// gives none in ASCII: what a board's DOS files can name it by.
std::string ShortName(const std::string& dir) {
  std::string text;
  if (!ShortPathOf(dir, &text)) return {};
  for (char c : text) {
    if ((c & 0x80) != 0) return {};
  }
  return text;
}

// Whether the system's file layer opens the file `path` (UTF-8) by the
// name it has: not before the layer speaks to the system in UTF-16.
bool LayerTakes(const std::string& path) {
  std::unique_ptr<Env> env = NewSystemEnv("", "");
  std::unique_ptr<File> file;
  if (env->Open(path, OpenMode::kReadOnly, &file) != kOk) return false;
  (void)file->Close();
  return true;
}

// Whether bbsfile is handed a name beside `dir` as it is (its line about
// the missing directory quotes it whole), not in the ANSI code page.
bool ArgumentsArriveWhole(const std::string& dir) {
  const std::string missing = dir + "-none";
  CommandResult r = RunWide({QUILLET_BBSFILE, "check", missing}, "", {});
  return r.err.find(AsToolText(missing)) != std::string::npos;
}

BoardRecipe Recipe() {
  return BoardRecipe().Users(12).Seed(5).Eligible("0.5").LogInBoard();
}

class Win32Check : public CommandTest {};

// A file the pass must write or replace, made read-only: check foresees
// the pass's code at the pass's own step and gives the attribute's fix.
TEST_F(Win32Check, ReadOnlyFilesAreForeseenAsThePassMeetsThem) {
  struct Case {
    const char* name;
    const char* file;  // made read-only (a backup is made first)
    const char* step;  // the step of check's verdict
    const char* says;  // the warning's head
    int passCode;
    bool stands;  // refused once the new files are in place: the pass stands
  };
  const Case cases[] = {
      {"the backup", "USERS.BAK", "while putting the new user files in place",
       "USERS.BAK has the read-only attribute, so the pass ends with code 5", 5, true},
      {"the extended backup", "USERSPB.BAK", "while putting the new user files in place",
       "USERSPB.BAK has the read-only attribute, so the pass ends with code 5", 5, true},
      {"the live file", "USERS.BBS", "while opening the user files",
       "USERS.BBS has the read-only attribute, so the pass ends with code 5", 5, false},
      {"the log", "Q.LOG", "while opening the log file",
       "has the read-only attribute, so every run ends with code 1", 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MadeBoard b(Recipe());
    Writable later{b.dir};
    const std::string file = b.dir + "/" + k.file;
    if (std::string(k.file).find(".BAK") != std::string::npos) {
      std::string live = std::string(k.file).substr(0, std::string(k.file).size() - 4) + ".BBS";
      fs::copy_file(b.dir + "/" + live, file);
    } else if (!FileExists(file)) {
      WriteFile(file, "");
    }
    SetReadOnly(file, true);

    CommandResult check = Check(b, b.dir);
    EXPECT_EQ(check.status, 2) << check.out << check.err;
    EXPECT_NE(check.out.find(k.step), std::string::npos) << check.out;
    EXPECT_NE(check.out.find(k.says), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("attrib -r " + Backslashed(file) + ")"), std::string::npos)
        << check.out;
    // The attribute is the cause, not the account.
    EXPECT_EQ(check.out.find("account"), std::string::npos) << check.out;
    if (k.stands) {
      // preview says so too, and shows the users the pass that stands changes.
      CommandResult preview =
          RunWide({QUILLET_BBSFILE, "preview", b.dir, "--summary"}, "", {"PROBOARD=" + b.dir});
      EXPECT_EQ(preview.status, 2) << preview.out << preview.err;
      EXPECT_NE(preview.out.find("once its new user files were in place: they stand"),
                std::string::npos)
          << preview.out;
      EXPECT_NE(preview.out.find("users with differences: "), std::string::npos) << preview.out;
    }

    CommandResult pass = b.Quillet({"V"});
    EXPECT_EQ(pass.status, k.passCode) << pass.out;
    EXPECT_EQ(Foreseen(check.out), pass.status) << check.out;
    EXPECT_EQ(check.out.find("they stand") != std::string::npos, k.stands) << check.out;
    if (!k.stands) {
      // Refused before anything went in place: the board as it was.
      for (const char* live : {"USERS.BBS", "USERSPB.BBS"}) {
        EXPECT_EQ(ReadFile(b.dir + "/" + live), ReadFile(b.orig + "/" + live)) << live;
      }
      EXPECT_FALSE(FileExists(b.dir + "/QUILLET.RUN"));
      continue;
    }
    // The new files stand, and every old one is kept, under its backup's
    // name or the pass's own, until the next pass ends this one: with the
    // attribute cleared, as check says, it does.
    const struct {
      const char *live, *backup, *keep;
    } files[] = {{"USERS.BBS", "USERS.BAK", "USERS.QBK"},
                 {"USERSPB.BBS", "USERSPB.BAK", "USERSPB.QBK"}};
    for (const auto& f : files) {
      const std::string old = ReadFile(b.orig + "/" + f.live);
      EXPECT_TRUE(ReadFile(b.dir + "/" + f.backup) == old || ReadFile(b.dir + "/" + f.keep) == old)
          << f.live;
    }
    EXPECT_NE(ReadFile(b.dir + "/USERS.BBS"), ReadFile(b.orig + "/USERS.BBS"));
    EXPECT_TRUE(FileExists(b.dir + "/QUILLET.RUN"));
    const std::string validated = ReadFile(b.dir + "/USERS.BBS");
    SetReadOnly(file, false);
    CommandResult next = b.Quillet({"V"});
    EXPECT_EQ(next.status, 0) << next.out;
    // Every waiting user was validated by the pass that stood.
    EXPECT_EQ(ReadFile(b.dir + "/USERS.BBS"), validated);
    for (const auto& f : files) EXPECT_FALSE(FileExists(b.dir + "/" + f.keep)) << f.keep;
    EXPECT_FALSE(FileExists(b.dir + "/QUILLET.RUN"));
  }
}

// A node holds USERS.BBS open without sharing it: the pass meets the
// sharing violation at its open, and check says so, at that step.
TEST_F(Win32Check, AUserFileANodeHoldsIsForeseenAtItsOpen) {
  MadeBoard b(Recipe());
  const std::string users = b.dir + "/USERS.BBS";
  HANDLE held = CreateFileW(FsPath(users).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  CommandResult check = Check(b, b.dir);
  CommandResult pass = b.Quillet({"V"});
  CloseHandle(held);

  EXPECT_EQ(check.status, 2) << check.out << check.err;
  EXPECT_NE(check.out.find("while opening the user files"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("USERS.BBS (5: File access denied): in use by another program\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("USERS.BBS is in use by another program"), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("run the pass when no node has it open"), std::string::npos)
      << check.out;
  EXPECT_EQ(check.out.find("account"), std::string::npos) << check.out;
  EXPECT_EQ(pass.status, 5) << pass.out;
  EXPECT_EQ(Foreseen(check.out), pass.status) << check.out;

  // Let go, the board is a good one again.
  CommandResult after = Check(b, b.dir);
  EXPECT_EQ(after.status, 0) << after.out;
}

// Without --program and without quillet.exe in DIR, check finds the
// program cmd would start for `quillet`: the one of PATH's directories.
TEST_F(Win32Check, TheProgramIsFoundInPathAsCmdFindsIt) {
  MadeBoard b(Recipe());
  const std::string bin = Backslashed(b.t / "bin");
  fs::create_directories(FsPath(bin));
  fs::copy_file(FsPath(b.dir + "/quillet.exe"), FsPath(bin + "\\quillet.exe"));
  fs::remove(FsPath(b.dir + "/quillet.exe"));
  const std::string path = "PATH=" + Backslashed(b.t / "none") + ";\"" + bin + "\"";

  CommandResult check = Check(b, b.dir, {}, {path, "PATHEXT=.COM;.EXE;.BAT"});
  EXPECT_EQ(check.status, 2) << check.out << check.err;
  EXPECT_NE(check.out.find("started as     " + bin + "\\quillet.exe (found in PATH) from " +
                           Backslashed(b.dir)),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("no QUILLET.INI beside the program in " + bin + "\\"), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("copy quillet.exe into the board's directory"), std::string::npos)
      << check.out;
  EXPECT_EQ(check.out.find("link the program"), std::string::npos) << check.out;

  // The pass as cmd starts it there.
  std::vector<std::string> env = {"PROBOARD=" + b.dir, path, "PATHEXT=.COM;.EXE;.BAT"};
  CommandResult pass = RunCommand({"cmd", "/c", "quillet V"}, b.dir, &env);
  EXPECT_EQ(pass.status, 2) << pass.out;
  EXPECT_EQ(Foreseen(check.out), pass.status) << check.out;

  // Nowhere at all: check says where it looked.
  CommandResult none = Check(b, b.dir, {}, {"PATH=" + Backslashed(b.t / "none")});
  EXPECT_EQ(none.status, 3) << none.out;
  EXPECT_NE(none.err.find("no quillet.exe in " + Backslashed(b.dir) + " or in PATH"),
            std::string::npos)
      << none.err;
}

// Started from a directory without QUILLET.INI, the lookup of each level
// finds none: the advice is the scheduled task's "Start in" or a copy.
TEST_F(Win32Check, AnotherStartDirectoryGetsStartInOrCopyAdvice) {
  MadeBoard b(Recipe());
  const std::string elsewhere = Backslashed(b.t / "elsewhere");
  fs::create_directories(FsPath(elsewhere));
  const std::string program = Backslashed(b.dir) + "\\quillet.exe";

  CommandResult check = Check(b, elsewhere, {"--program", program});
  EXPECT_EQ(check.status, 2) << check.out << check.err;
  EXPECT_NE(check.out.find("start the pass from " + Backslashed(b.dir) +
                           " (\"Start in\" of its scheduled task), or copy it into " + elsewhere +
                           " (copy " + Backslashed(b.dir) + "\\QUILLET.INI " + elsewhere +
                           "\\QUILLET.INI)"),
            std::string::npos)
      << check.out;
  EXPECT_EQ(check.out.find("ln -s"), std::string::npos) << check.out;

  std::vector<std::string> env = {"PROBOARD=" + b.dir};
  CommandResult pass = RunCommand({program, "V"}, elsewhere, &env);
  EXPECT_EQ(pass.status, 2) << pass.out;
  EXPECT_EQ(Foreseen(check.out), pass.status) << check.out;
}

// Paths given with either separator, or both: every path check shows has
// the backslash alone.
TEST_F(Win32Check, EveryPathShownHasTheBackslash) {
  // No log: its path is quoted from QUILLET.INI as written there.
  MadeBoard b(BoardRecipe().Users(12).Seed(5));
  std::string forward = b.dir;
  for (char& c : forward) {
    if (c == '\\') c = '/';
  }
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool fromTemp;  // started in the board's parent, the paths relative to it
  };
  const Case cases[] = {
      {"the directory with /", {forward}, false},
      {"the directory with both", {b.dir}, false},
      {"the program with /", {forward, "--program", forward + "/quillet.exe"}, false},
      {"a relative directory with /", {"./pb/"}, true},
      {"a relative program with /", {"pb", "--program", "pb/../pb/./quillet.exe"}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> argv = {QUILLET_BBSFILE, "check"};
    argv.insert(argv.end(), k.args.begin(), k.args.end());
    std::vector<std::string> env = {"PROBOARD=" + Backslashed(b.dir)};
    CommandResult check = RunWide(argv, k.fromTemp ? b.t.path() : "", env);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.out.find('/'), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("started as     " + Backslashed(b.dir) + "\\quillet.exe from " +
                             Backslashed(b.dir) + "\n"),
              std::string::npos)
        << check.out;
  }
  CommandResult pass = b.Quillet({"V"});
  EXPECT_EQ(pass.status, 0) << pass.out;
}

// The program and its QUILLET.INI at the root of drive C:, the board
// elsewhere: the root keeps its backslash in the directory check starts
// from and in every path made from it. Where C:\ takes no file of the
// test's (on most systems an account may not write there), it is skipped.
TEST_F(Win32Check, TheProgramAtADrivesRootKeepsItsBackslash) {
  MadeBoard b(Recipe());
  const std::string root = "C:\\";
  const std::vector<std::string> placed = {root + "quillet.exe", root + "QUILLET.INI"};
  for (const std::string& p : placed) {
    if (fs::exists(FsPath(p))) GTEST_SKIP() << p << " is there already";
  }
  struct Gone {
    const std::vector<std::string>& files;
    ~Gone() {
      std::error_code ec;
      for (const std::string& f : files) fs::remove(FsPath(f), ec);
    }
  } gone{placed};
  std::error_code ec;
  fs::copy_file(FsPath(b.dir + "/quillet.exe"), FsPath(placed[0]), ec);
  if (!ec) fs::copy_file(FsPath(b.dir + "/QUILLET.INI"), FsPath(placed[1]), ec);
  if (ec) GTEST_SKIP() << "C:\\ takes no file here: " << ec.message();

  std::vector<std::string> env = {"PROBOARD=" + Backslashed(b.dir)};
  CommandResult check = RunWide({QUILLET_BBSFILE, "check", root}, "", env);
  CommandResult pass = RunCommand({placed[0], "V"}, root, &env);

  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("How quillet V started from " + root + " would see"), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("started as     " + root + "quillet.exe from " + root + "\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("QUILLET.INI    " + root + "QUILLET.INI\n"), std::string::npos)
      << check.out;
  EXPECT_EQ(check.out.find("its directory is not there"), std::string::npos) << check.out;
  EXPECT_EQ(pass.status, 0) << pass.out;
  EXPECT_EQ(Foreseen(check.out), pass.status) << check.out;
}

// A board in a directory whose name is not ASCII, named to check as DIR
// or as the current directory: found, read and foreseen as the pass then
// runs on it. Its own files name it by its short name, as a DOS board
// would.
TEST_F(Win32Check, ABoardInADirectoryOfAnyLanguageIsFound) {
  struct Case {
    const char* name;
    bool asArgument;
  };
  const Case cases[] = {
      {"B\xC3\xB6rse", true},
      {"B\xC3\xB6rse", false},
      {"\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0", true},
      {"\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0", false},
  };
  for (const Case& k : cases) {
    const std::string what =
        std::string(k.name) + (k.asArgument ? " as DIR" : " as the current directory");
    SCOPED_TRACE(what);
    MadeBoard made(BoardRecipe().Users(12).Seed(5));
    const std::string dir = Backslashed(made.t / k.name);
    fs::create_directories(FsPath(dir));
    for (const auto& e : fs::directory_iterator(FsPath(made.dir))) {
      fs::copy_file(e.path(), FsPath(dir) / e.path().filename());
    }
    const std::string dos = ShortName(dir);
    if (dos.empty()) GTEST_SKIP() << "no short name in ASCII here";
    std::string config = ReadFile(made.dir + "/CONFIG.PRO");
    ConfigRecord rec{};
    std::copy(config.begin(), config.begin() + kConfigRecordSize, rec.begin());
    config::SetUserFilesPath(rec, dos + "\\");
    std::ofstream(FsPath(dir + "\\CONFIG.PRO"), std::ios::binary)
        .write(reinterpret_cast<const char*>(rec.data()), kConfigRecordSize);
    const std::vector<std::string> env = {"PROBOARD=" + dos};
    ASSERT_TRUE(LayerTakes(dir + "\\CONFIG.PRO"));
    if (k.asArgument) {
      ASSERT_TRUE(ArgumentsArriveWhole(dir));
    }

    std::vector<std::string> argv = {QUILLET_BBSFILE, "check"};
    if (k.asArgument) argv.push_back(dir);
    CommandResult check = RunWide(argv, k.asArgument ? "" : dir, env);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    // Shown in the code page of the output, where the name may have no letters.
    EXPECT_NE(
        check.out.find(AsToolText("started as     " + dir + "\\quillet.exe from " + dir + "\n")),
        std::string::npos)
        << check.out;
    CommandResult pass = RunWide({dir + "\\quillet.exe", "V"}, dir, env);
    EXPECT_EQ(pass.status, 0) << pass.out;
    EXPECT_EQ(Foreseen(check.out), pass.status) << check.out;
  }
}

TEST(Win32CheckPaths, ARootKeepsItsSeparator) {
  struct Case {
    const char* given;
    const char* kept;
  };
  const Case cases[] = {
      {"C:\\", "C:\\"},
      {"C:\\PB\\", "C:\\PB"},
      {"C:\\PB\\\\", "C:\\PB"},
      {"\\\\server\\share\\", "\\\\server\\share\\"},
      {"\\\\server\\share\\PB\\", "\\\\server\\share\\PB"},
      {"\\\\server\\share", "\\\\server\\share"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(bbsfile::WithoutEndSeparator(k.given), k.kept) << k.given;
  }
  EXPECT_EQ(bbsfile::WorkDirOf("C:\\"), "C:\\");
  EXPECT_EQ(bbsfile::WorkDirOf("C:/PB/"), "C:\\PB");
}

}  // namespace
}  // namespace quillet::testing

#endif  // _WIN32
