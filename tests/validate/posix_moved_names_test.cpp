// What another account may do to the board's names while a pass runs: put
// a link in place of the user directory, or of a new file at the very
// moment it goes in place, or make CONFIG.PRO name another directory. The
// pass goes on in the directory it opened, and never puts in place what it
// did not write.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/records.h"
#include "support/bbs_tree.h"
#include "validate/board.h"
#include "validate/harness.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs `act` once, right before the first open of the lock file, or the
// first open that creates a file anew, or before the first replace from a
// name that ends in `replaceFrom`; keeps the path of every open.
class MovingEnv final : public EnvWrapper {
 public:
  explicit MovingEnv(Env* target) : EnvWrapper(target) {}
  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    if (mode == OpenMode::kLock && onLock) std::exchange(onLock, nullptr)();
    if (mode == OpenMode::kCreateNew && onCreate) std::exchange(onCreate, nullptr)();
    opened.push_back(path);
    return EnvWrapper::Open(path, mode, file);
  }
  Code Replace(const std::string& from, const std::string& to) override {
    if (!replaceFrom.empty() && EndsWith(from, replaceFrom) && onReplace) {
      std::exchange(onReplace, nullptr)();
    }
    return EnvWrapper::Replace(from, to);
  }
  std::function<void()> onLock;
  std::function<void()> onCreate;
  std::string replaceFrom;
  std::function<void()> onReplace;
  std::vector<std::string> opened;
};

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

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

// CONFIG.PRO made to name another directory right after the pass found its
// user directory (at its lock): every later step of the pass stays in the
// directory it found. The other one holds what a step would refuse there, a
// user file in two spellings or one that is a link, so a step that looked
// CONFIG.PRO up again would end the pass with 5.
TEST(MovedNames, ACONFIGPRORewrittenDuringThePassLeavesItInTheDirectoryItFound) {
  struct Case {
    const char* what;
    std::function<void(const std::string& dir)> plant;
  };
  const Case cases[] = {
      {"two spellings",
       [](const std::string& dir) {
         WriteFile(dir + "/USERS.BBS", "one");
         WriteFile(dir + "/users.bbs", "two");
       }},
      {"a link",
       [](const std::string& dir) {
         WriteFile(dir + "/target", "not a user file");
         fs::create_symlink(dir + "/target", dir + "/USERS.BBS");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BbsTree tree;
    Install(tree, MakeBoard(30));
    const std::string made = tree.ReadUserFile("USERS.BBS");
    const std::string other = tree.systemDir() + "/ALT";  // no longer than the user directory
    fs::create_directory(other);
    c.plant(other);
    const std::set<std::string> planted = Names(other);
    auto base = tree.MakeEnv();
    MovingEnv env(base.get());
    env.onLock = [&] {
      ConfigRecord config{};
      config::SetUserFilesPath(config, other);
      WriteFile(tree.systemDir() + "/CONFIG.PRO", std::string(config.begin(), config.end()));
    };
    RunResult r = RunProgram(env, {"V"});
    EXPECT_EQ(r.code, 0) << r.screen;
    EXPECT_TRUE(tree.ReadUserFile("USERS.BAK") == made);
    EXPECT_FALSE(tree.ReadUserFile("USERS.BBS") == made);
    EXPECT_EQ(Names(other), planted);
    auto ends = [](const char* name) {
      return [name](const std::string& path) { return EndsWith(path, name); };
    };
    auto lock = std::find_if(env.opened.begin(), env.opened.end(), ends("QUILLET.LCK"));
    ASSERT_NE(lock, env.opened.end());
    EXPECT_EQ(std::count_if(lock, env.opened.end(), ends("CONFIG.PRO")), 0);
  }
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
