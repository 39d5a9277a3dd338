// What another account may do to the board's names while a pass runs: put
// a link in place of the user directory, or of a new file at the very
// moment it goes in place. The pass goes on in the directory it opened, and
// never puts in place what it did not write.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "support/bbs_tree.h"
#include "validate/board.h"
#include "validate/harness.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs `act` once, right before the first open that creates a file anew, or
// before the first replace from a name that ends in `replaceFrom`.
class MovingEnv final : public EnvWrapper {
 public:
  explicit MovingEnv(Env* target) : EnvWrapper(target) {}
  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    if (mode == OpenMode::kCreateNew && onCreate) std::exchange(onCreate, nullptr)();
    return EnvWrapper::Open(path, mode, file);
  }
  Code Replace(const std::string& from, const std::string& to) override {
    if (!replaceFrom.empty() && EndsWith(from, replaceFrom) && onReplace) {
      std::exchange(onReplace, nullptr)();
    }
    return EnvWrapper::Replace(from, to);
  }
  std::function<void()> onCreate;
  std::string replaceFrom;
  std::function<void()> onReplace;
};

TEST(MovedNames, AUserDirectorySwappedForALinkAfterTheLockIsNotFollowed) {
  BbsTree tree;
  Install(tree, MakeBoard(30));
  const std::string made = tree.ReadUserFile("USERS.BBS");
  auto base = tree.MakeEnv();
  MovingEnv env(base.get());
  const std::string moved = tree.systemDir() + "/MOVED";
  const std::string elsewhere = tree.root() + "/elsewhere";
  env.onCreate = [&] {
    fs::rename(tree.userDir(), moved);
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, tree.userDir());
  };
  RunResult r = RunProgram(env, {"V"});
  EXPECT_EQ(r.code, 0) << r.screen;
  // The pass went on where it began: the directory that was moved away.
  EXPECT_TRUE(ReadFile(moved + "/USERS.BAK") == made);
  EXPECT_FALSE(ReadFile(moved + "/USERS.BBS") == made);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A link renamed over the new file between the pass's last look at it and
// its rename: what came in place is not the pass's, so it is taken back
// with the rest, and the board is as it was.
TEST(MovedNames, ANewFileSwappedAtTheLastMomentIsTakenBack) {
  for (const char* name : {"USERS.QNW", "USERSPB.QNW"}) {
    SCOPED_TRACE(name);
    BbsTree tree;
    Install(tree, MakeBoard(30));
    const std::string users = tree.ReadUserFile("USERS.BBS");
    const std::string exts = tree.ReadUserFile("USERSPB.BBS");
    WriteFile(tree.root() + "/victim", "not the board's");
    auto base = tree.MakeEnv();
    MovingEnv env(base.get());
    env.replaceFrom = name;
    env.onReplace = [&] {
      fs::create_symlink(tree.root() + "/victim", tree.UserFile("racer"));
      fs::rename(tree.UserFile("racer"), tree.UserFile(name));
    };
    RunResult r = RunProgram(env, {"V"});
    EXPECT_EQ(r.code, 5) << r.screen;
    EXPECT_NE(r.screen.find(std::string(name) + " changed during the pass: not replaced"),
              std::string::npos)
        << r.screen;
    EXPECT_FALSE(fs::is_symlink(tree.UserFile("USERS.BBS")));
    EXPECT_FALSE(fs::is_symlink(tree.UserFile("USERSPB.BBS")));
    EXPECT_TRUE(tree.ReadUserFile("USERS.BBS") == users);
    EXPECT_TRUE(tree.ReadUserFile("USERSPB.BBS") == exts);
    EXPECT_EQ(ReadFile(tree.root() + "/victim"), "not the board's");
  }
}

}  // namespace
}  // namespace quillet::testing
