// Whose rights a run of root's takes: the board's owner, and never root's
// own while any file that steers the run belongs to another account.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "support/bbs_tree.h"
#include "validate/board_rights.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing::BbsTree;

// A file layer that may take rights, and only notes whose it was asked for.
class RightsEnv final : public EnvWrapper {
 public:
  explicit RightsEnv(Env* target) : EnvWrapper(target) {}
  bool MayTakeRights() override { return true; }
  Code TakeRights(const FileAccess& owner, std::string* account) override {
    taken = static_cast<int>(owner.owner);
    *account = "account " + std::to_string(owner.owner);
    return answer;
  }
  int taken = -1;
  Code answer = kOk;
};

void Own(const std::string& path, uid_t owner) {
  ASSERT_EQ(lchown(path.c_str(), owner, owner), 0) << path;
}

TEST(BoardRights, TheFirstOwnerThatIsNotRootDecides) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to other owners needs root";
  struct Case {
    const char* what;
    uid_t users, dir, ini;
    bool usersLink = false;  // USERS.BBS is a link to a file of `users`
    bool noConfig = false;   // CONFIG.PRO cannot be read: no user directory
    int taken;               // -1: root keeps its rights
  } cases[] = {
      {"the board's own", 4001, 4001, 4001, false, false, 4001},
      {"USERS.BBS before its directory", 4001, 4002, 4003, false, false, 4001},
      {"a root-owned USERS.BBS in the board's directory", 0, 4002, 4003, false, false, 4002},
      {"QUILLET.INI names the log", 0, 0, 4003, false, false, 4003},
      {"all root's", 0, 0, 0, false, false, -1},
      {"a linked USERS.BBS is nobody's answer", 4001, 0, 0, true, false, -1},
      {"no CONFIG.PRO: QUILLET.INI's owner", 4001, 4002, 4003, false, true, 4003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BbsTree tree;
    tree.WriteIni("");
    tree.WriteUsers({});
    if (c.usersLink) {
      fs::rename(tree.UserFile("USERS.BBS"), tree.root() + "/elsewhere");
      fs::create_symlink(tree.root() + "/elsewhere", tree.UserFile("USERS.BBS"));
      Own(tree.root() + "/elsewhere", c.users);
    } else {
      Own(tree.UserFile("USERS.BBS"), c.users);
    }
    Own(tree.userDir(), c.dir);
    Own(tree.root() + "/QUILLET.INI", c.ini);
    if (c.noConfig) fs::remove(tree.systemDir() + "/CONFIG.PRO");
    auto env = tree.MakeEnv();
    RightsEnv rights(env.get());
    std::string account;
    EXPECT_EQ(TakeBoardRights(rights, &account), kOk);
    EXPECT_EQ(rights.taken, c.taken);
    EXPECT_EQ(account, c.taken < 0 ? "" : "account " + std::to_string(c.taken));
  }
}

// A process that may not take rights (not root, or a test's own) keeps its
// own without looking; one whose change fails says whose it could not take.
TEST(BoardRights, NoChangeWhereNoneMayBeTakenAndAFailureIsReturned) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to other owners needs root";
  BbsTree tree;
  tree.WriteIni("");
  tree.WriteUsers({});
  Own(tree.UserFile("USERS.BBS"), 4001);
  auto env = tree.MakeEnv();
  std::string account = "left";
  EXPECT_EQ(TakeBoardRights(*env, &account), kOk);
  EXPECT_EQ(account, "");
  RightsEnv rights(env.get());
  rights.answer = kAccessDenied;
  EXPECT_EQ(TakeBoardRights(rights, &account), kAccessDenied);
  EXPECT_EQ(account, "account 4001");
  EXPECT_EQ(RightsRefusedLine(account), "The rights of account 4001 cannot be taken");
}

}  // namespace
}  // namespace quillet
