// A lock call on QUILLET.LCK that fails: only a refusal means another pass
// holds it, but a failure of any other kind (no locks left on the file
// system, a disk error) leaves the pass without its lock all the same, so it
// too must end the run with 5 before anything of the board is touched.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board.h"
#include "harness.h"
#include "platform/failure.h"
#include "support/file_wrapper.h"
#include "validate/pass_lock.h"

namespace quillet::testing {
namespace {

// Every lock call on the lock file fails with `code`; all else goes through.
class LockFails final : public EnvWrapper {
 public:
  LockFails(Env* target, Code code) : EnvWrapper(target), code_(code) {}
  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    Code code = EnvWrapper::Open(path, mode, file);
    if (code == kOk && path.ends_with(std::string(kLockName))) {
      *file = std::make_unique<Refused>(std::move(*file), code_);
      ++lockOpens;
    }
    return code;
  }
  int lockOpens = 0;

 private:
  class Refused final : public FileWrapper {
   public:
    Refused(std::unique_ptr<File> inner, Code code) : FileWrapper(std::move(inner)), code_(code) {}
    Code Lock() override { return code_; }

   private:
    Code code_;
  };
  Code code_;
};

// The user directory's files, by name; the lock file aside, which a pass
// may make before it finds it cannot lock it.
std::map<std::string, std::string> UserDir(const BbsTree& tree) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(tree.userDir())) {
    std::string name = e.path().filename().string();
    if (name != kLockName) files[name] = ReadFile(e.path().string());
  }
  return files;
}

TEST(LockFailure, EveryFailureOfTheLockCallEndsWithFiveAndTouchesNothing) {
  struct Case {
    const char* what;
    Code code;  // as the file layer hands the failure over
    const char* line;
  };
  const Case cases[] = {
      {"taken by another pass", kAccessDenied, "Another pass is running on this user base"},
      {"no locks left (ENOLCK)", CodeFromErrno(ENOLCK, FileOp::kOther),
       "QUILLET.LCK cannot be locked"},
      {"a disk error (EIO)", CodeFromErrno(EIO, FileOp::kOther), "QUILLET.LCK cannot be locked"},
  };
  const Board board = MakeBoard(12);
  for (const Case& c : cases) {
    // The lock file left by an earlier pass, or made by this one.
    for (bool leftBefore : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (leftBefore ? ", lock file there" : ", no lock file"));
      BbsTree tree;
      Install(tree, board);
      tree.WriteUserFile("USERS.BAK", "an older backup");
      if (leftBefore) tree.WriteUserFile(std::string(kLockName), "");
      const auto before = UserDir(tree);
      auto base = tree.MakeEnv();
      LockFails env(base.get(), c.code);
      RunResult r = RunProgram(env, {"V"});
      EXPECT_EQ(r.code, 5) << r.screen;
      EXPECT_GE(env.lockOpens, 1);
      std::vector<std::string> errors =
          WithMark(LogMessages(ReadFile(tree.root() + "/Q.LOG")), '!');
      ASSERT_GE(errors.size(), 2u) << r.screen;
      EXPECT_EQ(errors.front(), c.line);
      EXPECT_EQ(errors[1], "Fatal Error: #5: File access denied");
      EXPECT_EQ(UserDir(tree), before);
    }
  }
}

}  // namespace
}  // namespace quillet::testing
