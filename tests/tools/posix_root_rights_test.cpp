// bbsfile check, preview and dump started by root read a board with the
// rights of the board's own account: a file of root's that the account put
// in the board's way (a link to it, or root's file under a board name) is
// never read or shown, and is left as it was. Where those rights cannot be
// taken, the tool stops rather than go on as root.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/records.h"
#include "tools/preview_rig.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kBoardUid = 65534;
constexpr gid_t kBoardGid = 65534;
// In every template comment of root's file: shown only if it was read.
constexpr const char* kSecret = "ROOTS OWN 7F3A";

class RootRights : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    if (IsSkipped()) return;
    if (geteuid() != 0) GTEST_SKIP() << "taking another account's rights needs root";
  }
};

// The name the tool gives the board's account.
std::string BoardAccount() {
  const passwd* pw = getpwuid(kBoardUid);
  return pw != nullptr ? pw->pw_name : std::to_string(kBoardUid);
}

// A board made by `bbsfile make`, given to the board's account (every name
// in it and the directory itself), in a temporary directory others may
// search; beside it a file of root's, closed to others, that holds the
// board's templates with their comments changed, and a scratch parent of
// the board's account for the preview.
struct GivenBoard {
  MadeBoard b{{"--users", "30", "--seed", "61"}};
  std::string secret = b.t / "roots.pb";
  std::string scratch = b.t / "scratch";
  std::string secretBytes;

  GivenBoard() {
    std::string bytes = ReadFile(b.dir + "/TEMPLATE.PB");
    for (size_t at = 0; at + kTemplateRecordSize <= bytes.size(); at += kTemplateRecordSize) {
      TemplateRecord rec{};
      std::copy(bytes.begin() + at, bytes.begin() + at + kTemplateRecordSize, rec.begin());
      tmpl::SetComment(rec, kSecret);
      std::copy(rec.begin(), rec.end(), bytes.begin() + at);
    }
    secretBytes = bytes;
    WriteFile(secret, secretBytes);
    EXPECT_EQ(chmod(secret.c_str(), 0600), 0);
    fs::create_directories(scratch);
    EXPECT_EQ(chmod(scratch.c_str(), 0700), 0);
    EXPECT_EQ(chown(scratch.c_str(), kBoardUid, kBoardGid), 0);
    EXPECT_EQ(chmod(b.t.path().c_str(), 0755), 0);
    GiveAway();
  }
  void GiveAway() const {
    for (const auto& e : fs::directory_iterator(b.dir)) {
      EXPECT_EQ(lchown(e.path().c_str(), kBoardUid, kBoardGid), 0) << e.path();
    }
    EXPECT_EQ(chown(b.dir.c_str(), kBoardUid, kBoardGid), 0);
  }
  std::string Template() const { return b.dir + "/TEMPLATE.PB"; }
};

struct Plant {
  const char* name;
  std::function<void(GivenBoard&)> plant;
  bool refused;  // the board reads as broken to its account
};

const Plant kPlants[] = {
    {"nothing planted", [](GivenBoard&) {}, false},
    {"TEMPLATE.PB a link to root's file",
     [](GivenBoard& g) {
       fs::remove(g.Template());
       fs::create_symlink(g.secret, g.Template());
       g.GiveAway();
     },
     true},
    // No link: only the account's rights keep root's file closed.
    {"TEMPLATE.PB root's file, closed to others",
     [](GivenBoard& g) {
       WriteFile(g.Template(), g.secretBytes);
       ASSERT_EQ(chown(g.Template().c_str(), 0, 0), 0);
       ASSERT_EQ(chmod(g.Template().c_str(), 0600), 0);
     },
     true},
};

struct Tool {
  const char* command;
  std::vector<std::string> options;
  int refusedStatus;
  const char* refusedSays;  // in the output or the errors
};

CommandResult RunTool(const GivenBoard& g, const Tool& tool,
                      const std::vector<std::string>& prefix = {}) {
  std::vector<std::string> argv = prefix;
  argv.insert(argv.end(), {QUILLET_BBSFILE, tool.command, g.b.dir});
  for (const std::string& o : tool.options) argv.push_back(o == "SCRATCH" ? g.scratch : o);
  std::vector<std::string> env = BoardEnvironment(g.b);
  return RunCommand(argv, g.b.dir, &env);
}

const Tool kTools[] = {
    {"check", {}, 2, "TEMPLATE.PB cannot be read (5: File access denied)"},
    {"preview", {"--scratch", "SCRATCH"}, 2, "exit code: 5 (5: File access denied)"},
    {"dump", {}, 2, "TEMPLATE.PB: 5: File access denied"},
};

TEST_F(RootRights, ToolsReadTheBoardWithItsAccountsRights) {
  const std::string says = "bbsfile: running with the rights of " + BoardAccount() + "\n";
  for (const Plant& p : kPlants) {
    for (const Tool& tool : kTools) {
      SCOPED_TRACE(std::string(p.name) + ", " + tool.command);
      GivenBoard g;
      p.plant(g);
      DirPicture board = Picture(g.b.dir);
      CommandResult r = RunTool(g, tool);
      EXPECT_EQ(r.status, p.refused ? tool.refusedStatus : 0) << r.out << r.err;
      EXPECT_EQ(r.err.substr(0, says.size()), says) << r.err;
      if (p.refused) {
        EXPECT_NE((r.out + r.err).find(tool.refusedSays), std::string::npos) << r.out << r.err;
      }
      EXPECT_EQ((r.out + r.err).find(kSecret), std::string::npos) << r.out << r.err;
      EXPECT_EQ(ReadFile(g.secret), g.secretBytes);
      EXPECT_EQ(Picture(g.b.dir), board) << Changes(board, Picture(g.b.dir));
      EXPECT_TRUE(fs::is_empty(g.scratch));
    }
  }
}

// dump reads the directory it is given, with or without the settings that
// lead a pass to its user files: without them, the directory's owner is
// the board's account.
TEST_F(RootRights, DumpOfADirectoryWithoutSettingsTakesItsOwnersRights) {
  GivenBoard g;
  fs::remove(g.b.dir + "/QUILLET.INI");
  fs::remove(g.b.dir + "/CONFIG.PRO");
  WriteFile(g.Template(), g.secretBytes);
  ASSERT_EQ(chown(g.Template().c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(g.Template().c_str(), 0600), 0);
  CommandResult r = RunTool(g, kTools[2]);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("running with the rights of " + BoardAccount()), std::string::npos) << r.err;
  EXPECT_EQ((r.out + r.err).find(kSecret), std::string::npos) << r.out;
}

// A root whose rights to change its ids were taken away (a capability
// bounding set without setuid and setgid) cannot take the account's: the
// tool ends with its own failure, having shown nothing of the board.
TEST_F(RootRights, ToolStopsWhenTheRightsCannotBeTaken) {
  const std::string setpriv = "/usr/bin/setpriv";
  if (access(setpriv.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << setpriv << " here";
  const std::vector<std::string> prefix = {setpriv, "--bounding-set=-setuid,-setgid"};
  std::vector<std::string> alone = prefix;
  alone.push_back("/bin/true");
  if (RunCommand(alone).status != 0) GTEST_SKIP() << "setpriv cannot drop capabilities here";
  struct Case {
    const Tool& tool;
    int status;  // the tool's own failure
  };
  const Case cases[] = {{kTools[0], 3}, {kTools[1], 3}, {kTools[2], 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool.command);
    GivenBoard g;
    WriteFile(g.Template(), g.secretBytes);
    ASSERT_EQ(chown(g.Template().c_str(), 0, 0), 0);
    CommandResult r = RunTool(g, c.tool, prefix);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("the rights of " + BoardAccount() + " cannot be taken"), std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_empty(g.scratch));
  }
}

}  // namespace
}  // namespace quillet::testing
