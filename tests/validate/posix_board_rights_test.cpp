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
    if (calls++ == 0) taken = static_cast<int>(owner.owner);
    if (answer == kOk) *account = std::to_string(owner.owner);
    return answer;
  }
  int taken = -1;
  int calls = 0;
  Code answer = kOk;
};

void Own(const std::string& path, uid_t owner) {
  ASSERT_EQ(lchown(path.c_str(), owner, owner), 0) << path;
}

// The tree's names in the order a run meets them: QUILLET.INI's directory
// (the tree's root) and the file, the system directory and CONFIG.PRO, the
// user directory and USERS.BBS.
struct Owners {
  uid_t root = 0, ini = 0, system = 0, config = 0, users = 0, file = 0;
};

void GiveTree(const BbsTree& tree, const Owners& o) {
  Own(tree.root(), o.root);
  Own(tree.root() + "/QUILLET.INI", o.ini);
  Own(tree.systemDir(), o.system);
  Own(tree.systemDir() + "/CONFIG.PRO", o.config);
  Own(tree.userDir(), o.users);
  Own(tree.UserFile("USERS.BBS"), o.file);
}

TEST(BoardRights, TheBoardsOneAccountIsTakenAndTwoAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to other owners needs root";
  constexpr uid_t a = 4001, b = 4002;
  struct Case {
    const char* what;
    Owners owners;
    int taken;               // whose rights, -1: root keeps its own
    const char* refusal;     // the line of a refused run, or empty
    bool usersLink = false;  // USERS.BBS a link of `file`'s to a file of root's
    bool noConfig = false;   // no CONFIG.PRO: the user directory stays unknown
  } cases[] = {
      {"the board's own", {a, a, a, a, a, a}, a, ""},
      {"all root's", {}, -1, ""},
      {"root's settings, the board's files", {0, 0, b, b, b, b}, b, ""},
      {"a root-owned USERS.BBS in the board", {a, a, a, a, a, 0}, a, ""},
      {"a settings file of the board's in root's directory", {0, a, 0, 0, 0, 0}, a, ""},
      {"settings of one account, user files of another",
       {a, a, a, a, b, b},
       a,
       "Two accounts own the board's files: 4001 and 4002"},
      {"a USERS.BBS of another account",
       {a, a, a, a, a, b},
       a,
       "Two accounts own the board's files: 4001 and 4002"},
      {"a link is its own owner's", {0, 0, 0, 0, 0, a}, a, "", true},
      {"no CONFIG.PRO: the settings' owner", {0, a, 0, 0, b, b}, a, "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BbsTree tree;
    tree.WriteIni("");
    tree.WriteUsers({});
    if (c.usersLink) {
      fs::rename(tree.UserFile("USERS.BBS"), tree.root() + "/elsewhere");
      fs::create_symlink(tree.root() + "/elsewhere", tree.UserFile("USERS.BBS"));
    }
    GiveTree(tree, c.owners);
    if (c.noConfig) fs::remove(tree.systemDir() + "/CONFIG.PRO");
    auto env = tree.MakeEnv();
    RightsEnv rights(env.get());
    std::string account, refusal;
    EXPECT_EQ(TakeBoardRights(rights, &account, &refusal), *c.refusal != 0 ? kAccessDenied : kOk);
    EXPECT_EQ(rights.taken, c.taken);
    EXPECT_EQ(rights.calls, c.taken < 0 ? 0 : 1);
    EXPECT_EQ(refusal, c.refusal);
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
  std::string account = "left", refusal;
  EXPECT_EQ(TakeBoardRights(*env, &account, &refusal), kOk);
  EXPECT_EQ(account, "");
  RightsEnv rights(env.get());
  rights.answer = kAccessDenied;
  EXPECT_EQ(TakeBoardRights(rights, &account, &refusal), kAccessDenied);
  EXPECT_EQ(account, "4001");
  EXPECT_EQ(refusal, "");
  EXPECT_EQ(RightsRefusedLine(account), "The rights of 4001 cannot be taken");
}

}  // namespace
}  // namespace quillet
