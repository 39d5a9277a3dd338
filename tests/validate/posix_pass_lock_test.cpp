// The pass's lock when QUILLET.LCK is deleted or made anew between the
// moment the pass locked it and its first new file: the pass takes the
// lock of the file the name leads to now, and stops touching nothing when
// another pass holds that one. POSIX only: Windows lets nobody delete a
// lock file that a pass holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"
#include "validate/harness.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

// Runs `once` at the pass's first look at the user files, the step right
// after it took its lock.
class AtFirstLook final : public EnvWrapper {
 public:
  explicit AtFirstLook(Env* target) : EnvWrapper(target) {}
  Code Spellings(const std::string& path, std::vector<std::string>* names) override {
    if (once) std::exchange(once, nullptr)();
    return EnvWrapper::Spellings(path, names);
  }
  std::function<void()> once;
};

struct LockRig {
  LockRig()
      : env(tree.MakeEnv()),
        look(env.get()),
        con(80, 25),
        log(look, con),
        dirs(look),
        ini(look),
        pass(look, con, log, dirs, ini, end, Date{1996, 3, 5}) {
    LogInit(log, end);
    LogConfigure(log, kLogTag, 4, kProgName);
    tree.WriteUserFile("USERS.BBS", std::string(kUserRecordSize, 'u'));
    tree.WriteUserFile("USERSPB.BBS", std::string(kExtUserRecordSize, 'x'));
  }
  // Whether a lock taken on the file the name leads to now would be refused.
  bool NameIsLocked() {
    std::unique_ptr<File> f;
    if (env->Open(tree.UserFile("QUILLET.LCK"), OpenMode::kReadOnly, &f) != kOk) return false;
    return f->Lock() == kAccessDenied;
  }
  int ValInit() {
    try {
      pass.ValInit();
    } catch (const RunEnd& e) {
      return e.code;
    }
    return -1;
  }

  BbsTree tree;
  std::unique_ptr<TestEnv> env;
  AtFirstLook look;
  ScreenConsole con;
  EndPath end;
  LogChannel log;
  HostDirs dirs;
  IniFile ini;
  Pass pass;
};

TEST(PassLock, ALockFileDeletedBeforeTheFirstNewFileIsLockedAgain) {
  LockRig r;
  r.look.once = [&] { fs::remove(r.tree.UserFile("QUILLET.LCK")); };
  ASSERT_EQ(r.ValInit(), -1) << r.con.Text();
  EXPECT_TRUE(r.NameIsLocked());
  // The pass went on under the new lock: its new files are begun, the
  // board's files not yet touched.
  EXPECT_TRUE(FileExists(r.tree.UserFile("USERS.QNW")));
  EXPECT_TRUE(FileExists(r.tree.UserFile("USERSPB.QNW")));
  EXPECT_FALSE(FileExists(r.tree.UserFile("USERS.BAK")));
  r.pass.CheckUserBase();
  EXPECT_FALSE(r.NameIsLocked());
  EXPECT_EQ(r.tree.ReadUserFile("USERS.BAK"), std::string(kUserRecordSize, 'u'));
  EXPECT_EQ(r.tree.ReadUserFile("USERSPB.BAK"), std::string(kExtUserRecordSize, 'x'));
  EXPECT_FALSE(FileExists(r.tree.UserFile("USERS.QNW")));
}

TEST(PassLock, AnotherPassOnTheNewLockFileStopsThisOneTouchingNothing) {
  LockRig r;
  std::unique_ptr<File> other;
  r.look.once = [&] {
    fs::remove(r.tree.UserFile("QUILLET.LCK"));
    WriteFile(r.tree.UserFile("QUILLET.LCK"), "");
    ASSERT_EQ(r.env->Open(r.tree.UserFile("QUILLET.LCK"), OpenMode::kReadOnly, &other), kOk);
    ASSERT_EQ(other->Lock(), kOk);
  };
  EXPECT_EQ(r.ValInit(), 5);
  EXPECT_NE(r.con.Text().find("Another pass is running on this user base"), std::string::npos)
      << r.con.Text();
  EXPECT_FALSE(FileExists(r.tree.UserFile("USERS.BAK")));
  EXPECT_FALSE(FileExists(r.tree.UserFile("USERS.QNW")));
  EXPECT_EQ(r.tree.ReadUserFile("USERS.BBS"), std::string(kUserRecordSize, 'u'));
}

}  // namespace
}  // namespace quillet::testing
