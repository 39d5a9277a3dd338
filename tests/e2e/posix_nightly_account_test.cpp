// `bbsfile account DIR`, which the nightly job asks before it writes in a
// board: the account whose rights root's pass would take there, found as
// the pass finds it, printed alone on a line ("root" where it keeps
// root's), whoever asks; 3 where no one account can be told. Root only:
// the boards are given to other accounts.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/account_board.h"
#include "support/spawn.h"

namespace quillet::testing {
namespace {

class AccountCommand : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    if (IsSkipped()) return;
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the boards to other accounts";
  }
};

const std::vector<std::string> kMake = {"--users", "20", "--seed", "3"};

// `bbsfile account` on `dir`, started by root or (with `uid`) by that
// account; its standard output and error together.
CommandResult Account(const std::vector<std::string>& args, const std::string& output,
                      int uid = -1) {
  SpawnSpec spec;
  spec.argv = {QUILLET_BBSFILE, "account"};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.cwd = std::string("/");
  spec.environment = {"PATH=/usr/bin:/bin"};
  spec.output = output;
  spec.uid = uid;
  spec.gid = uid;
  CommandResult r;
  r.status = WaitFor(Spawn(spec));
  r.out = ReadFile(output);
  return r;
}

void Own(const std::string& path, uid_t uid) {
  ASSERT_EQ(lchown(path.c_str(), uid, uid), 0) << path;
}

// The board directory and every name in it become nobody's.
void GiveAll(const std::string& dir) {
  Own(dir, kBoardUid);
  for (const auto& e : std::filesystem::directory_iterator(dir)) Own(e.path().string(), kBoardUid);
}

TEST_F(AccountCommand, NamesTheAccountThePassWouldTake) {
  struct Case {
    const char* name;
    // Gives the board's files (made root's, the directories above it
    // searchable) to their owners.
    std::function<void(const std::string& dir)> own;
    int status;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"root's throughout", [](const std::string&) {}, 0, "root\n"},
      {"nobody's throughout", GiveAll, 0, "nobody\n"},
      // The last name the pass's search meets.
      {"USERS.BBS nobody's, the rest root's",
       [](const std::string& dir) { Own(dir + "/USERS.BBS", kBoardUid); }, 0, "nobody\n"},
      // A link counts by its own owner.
      {"the program's QUILLET.INI a link of nobody's to root's file",
       [](const std::string& dir) {
         std::filesystem::rename(dir + "/QUILLET.INI", dir + "/settings.ini");
         std::filesystem::create_symlink(dir + "/settings.ini", dir + "/QUILLET.INI");
         Own(dir + "/QUILLET.INI", kBoardUid);
       },
       0, "nobody\n"},
      {"nobody's but USERS.BBS, which is daemon's",
       [](const std::string& dir) {
         GiveAll(dir);
         Own(dir + "/USERS.BBS", 1);
       },
       3, "Two accounts own the board's files: nobody and daemon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountBoard a(kMake);
    // AccountBoard gives the board to nobody; each case gives it anew.
    const std::string dir = a.board.dir;
    Own(dir, 0);
    for (const auto& e : std::filesystem::directory_iterator(dir)) Own(e.path().string(), 0);
    c.own(dir);
    TempDir output;
    CommandResult byRoot = Account({dir}, output / "root.out");
    EXPECT_EQ(byRoot.status, c.status) << byRoot.out;
    EXPECT_NE(byRoot.out.find(c.says), std::string::npos) << byRoot.out;
    if (c.status == 0) {
      EXPECT_EQ(byRoot.out, c.says);
    }
    // Asked by another account, which may take no rights, the answer is
    // the same: it names root's pass's account, not the asker's.
    CommandResult byNobody = Account({dir}, output / "nobody.out", kBoardUid);
    EXPECT_EQ(byNobody.status, c.status) << byNobody.out;
    EXPECT_NE(byNobody.out.find(c.says), std::string::npos) << byNobody.out;
  }
}

TEST_F(AccountCommand, RefusesWhatIsNoBoardDirectory) {
  AccountBoard a(kMake);
  TempDir output;
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {a.board.dir, a.board.dir},
                                               {a.board.dir + "/USERS.BBS"},
                                               {a.board.dir, "--program", a.board.dir + "/none"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    CommandResult r = Account(args, output / "out");
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_EQ(r.out.rfind("bbsfile: ", 0), 0u) << r.out;
  }
}

}  // namespace
}  // namespace quillet::testing
