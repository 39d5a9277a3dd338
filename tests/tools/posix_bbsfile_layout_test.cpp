// Every command of bbsfile takes the board's directory, on both layouts
// `bbsfile make` lays out (the plain one, and DOSBox's with the user files
// under a drive letter), and finds the user files through CONFIG.PRO and
// QUILLET.INI as the pass finds them. Run from another directory, with
// relative paths: DIR and the paths options name are the caller's.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/records.h"
#include "support/command.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

// Two boards of the same users, one of each layout, and an unrelated
// directory the commands are started in.
class BbsfileLayout : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    if (IsSkipped()) return;
    fs::create_directories(here);
    Make("plain", {});
    Make("dosbox", {"--dosbox"});
  }

  void Make(const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> argv = {QUILLET_BBSFILE, "make", t / name, "--users", "12",
                                     "--seed",        "7"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    CommandResult r = RunCommand(argv);
    ASSERT_EQ(r.status, 0) << r.err;
  }

  CommandResult Run(std::vector<std::string> args,
                    const std::vector<std::string>* environment = nullptr) const {
    args.insert(args.begin(), QUILLET_BBSFILE);
    return RunCommand(args, here, environment);
  }

  // The user-files directory of each board, as the system spells it.
  std::string PlainUsers() const { return fs::canonical(t / "plain").string(); }
  std::string DosBoxUsers() const { return fs::canonical(t / "dosbox/PB/USERS").string(); }

  TempDir t;
  std::string here = t / "elsewhere/deeper";
};

// DIR as each command may name a board, relative to the current directory.
struct Named {
  const char* name;
  std::vector<std::string> dir;  // DIR and the switch that goes with it
  bool dosbox;
};
const Named kBoards[] = {
    {"plain board", {"../../plain"}, false},
    {"DOSBox board by its PB", {"../../dosbox/PB"}, true},
    {"DOSBox drive with --dosbox", {"../../dosbox", "--dosbox"}, true},
};

TEST_F(BbsfileLayout, DumpFindsTheUserFilesThroughConfigPro) {
  for (const Named& b : kBoards) {
    SCOPED_TRACE(b.name);
    std::vector<std::string> args = {"dump"};
    args.insert(args.end(), b.dir.begin(), b.dir.end());
    CommandResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string users = b.dosbox ? DosBoxUsers() : PlainUsers();
    EXPECT_NE(
        r.out.find("User base in " + users + ": USERS.BBS 12 records, USERSPB.BBS 12 records\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Templates in TEMPLATE.PB: 3\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("     12 "), std::string::npos) << r.out;
  }
}

// A PROBOARD in the caller's shell names some other board: DIR is the
// board the command was given, whatever it says.
TEST_F(BbsfileLayout, DirIsTheBoardWhateverProboardSays) {
  const std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "PROBOARD=" + (t / "plain")};
  CommandResult r = Run({"dump", "../../dosbox/PB"}, &environment);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("User base in " + DosBoxUsers() + ":"), std::string::npos) << r.out;
}

// The files the options name are the caller's, taken from the current
// directory, never from DIR.
TEST_F(BbsfileLayout, OptionPathsAreTakenFromTheCurrentDirectory) {
  // Copies in the current directory, one user and one template short, so
  // that the output shows which files were read.
  const size_t u = kUserRecordSize, x = kExtUserRecordSize, k = kTemplateRecordSize;
  WriteFile(here + "/mine.bbs", ReadFile(t / "plain/USERS.BBS").substr(0, 11 * u));
  WriteFile(here + "/sub/mine.ext", ReadFile(t / "plain/USERSPB.BBS").substr(0, 11 * x));
  WriteFile(here + "/sub/TEMPLATE.PB", ReadFile(t / "plain/TEMPLATE.PB").substr(0, 2 * k));
  for (const Named& b : kBoards) {
    SCOPED_TRACE(b.name);
    std::vector<std::string> args = {"dump"};
    args.insert(args.end(), b.dir.begin(), b.dir.end());
    args.insert(args.end(),
                {"--users", "mine.bbs", "--ext", "sub/mine.ext", "--templates", "sub/TEMPLATE.PB"});
    CommandResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(": mine.bbs 11 records, sub/mine.ext 11 records\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Templates in sub/TEMPLATE.PB: 2\n"), std::string::npos) << r.out;
  }
  // A name that is only in DIR is not found: it would be DIR's.
  CommandResult r = Run({"dump", "../../plain", "--templates", "TEMPLATE.PB"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("No TEMPLATE.PB\n"), std::string::npos) << r.out;
}

TEST_F(BbsfileLayout, DiffComparesTheBoardsUserFiles) {
  // The same users on both layouts.
  for (const Named& a : kBoards) {
    for (const Named& b : kBoards) {
      SCOPED_TRACE(std::string(a.name) + " with " + b.name);
      if (a.dir.size() != b.dir.size()) continue;  // --dosbox goes for both or neither
      std::vector<std::string> args = {"diff", a.dir[0], b.dir[0], "--summary"};
      if (a.dir.size() > 1) args.push_back("--dosbox");
      CommandResult r = Run(args);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      const std::string usersA = a.dosbox ? DosBoxUsers() : PlainUsers();
      EXPECT_NE(r.out.find("A: " + usersA + "/USERS.BBS + " + usersA + "/USERSPB.BBS\n"),
                std::string::npos)
          << r.out;
    }
  }
  // The backups against the user files, in the directory CONFIG.PRO names.
  for (const std::string& dir : {PlainUsers(), DosBoxUsers()}) {
    fs::copy_file(dir + "/USERS.BBS", dir + "/USERS.BAK");
    fs::copy_file(dir + "/USERSPB.BBS", dir + "/USERSPB.BAK");
    std::string users = ReadFile(dir + "/USERS.BBS");
    users[kUserRecordSize + user::kCredit] ^= 1;
    WriteFile(dir + "/USERS.BBS", users);
  }
  for (const Named& b : kBoards) {
    SCOPED_TRACE(b.name);
    std::vector<std::string> args = {"diff", "--backup"};
    args.insert(args.end(), b.dir.begin(), b.dir.end());
    CommandResult r = Run(args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("user 2 ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("): credit "), std::string::npos) << r.out;
  }
}

TEST_F(BbsfileLayout, PreviewRunsThePassOfTheBoard) {
  fs::create_directories(here + "/scratch");
  for (const Named& b : kBoards) {
    SCOPED_TRACE(b.name);
    std::vector<std::string> args = {"preview"};
    args.insert(args.end(), b.dir.begin(), b.dir.end());
    args.insert(args.end(), {"--summary", "--scratch", "scratch"});
    CommandResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string users = b.dosbox ? DosBoxUsers() : PlainUsers();
    EXPECT_NE(r.out.find("The user files in " + users + " (A: as they are, B: after the pass):\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("users looked at: 12\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("exit code: 0\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(here + "/scratch"));
  }
}

// What a command says where DIR is not what it was taken for.
TEST_F(BbsfileLayout, WrongDirectoriesAreNamed) {
  // The board's CONFIG.PRO names a drive its QUILLET.INI does not map.
  fs::create_directories(t / "nodrive");
  fs::copy_file(t / "dosbox/PB/CONFIG.PRO", t / "nodrive/CONFIG.PRO");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"a DOSBox drive without --dosbox",
       {"dump", "../../dosbox"},
       "../../dosbox holds no CONFIG.PRO and no user files, but ../../dosbox/PB holds a board: "
       "name that directory, or give --dosbox"},
      {"--dosbox on a plain board",
       {"diff", "--backup", "../../plain", "--dosbox"},
       "no board in ../../plain/PB: it holds no CONFIG.PRO"},
      {"a drive without an entry",
       {"dump", "../../nodrive"},
       "the user files directory C:\\PB\\USERS\\ that " +
           (fs::canonical(t / "nodrive") / "CONFIG.PRO").string() +
           " names cannot be found: 3: Path not found (QUILLET.INI of " +
           fs::canonical(t / "nodrive").string() + " cannot be read: 2: File not found"},
      {"preview --dosbox on a plain board",
       {"preview", "../../plain", "--dosbox"},
       "no board in ../../plain/PB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandResult r = Run(c.args);
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  // Mapped in a QUILLET.INI without C, the drive is named as missing.
  WriteFile(t / "nodrive/QUILLET.INI", "[DRIVES]\r\nD = /nowhere\r\n");
  CommandResult r = Run({"dump", "../../nodrive"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("(drive C: has no entry in [DRIVES] of " +
                       fs::canonical(t / "nodrive").string() + "/QUILLET.INI)"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace quillet::testing
