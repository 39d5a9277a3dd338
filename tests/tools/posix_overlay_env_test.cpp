// The preview's file layer where only POSIX shows it: a log linked in from
// elsewhere, and opens the system refuses (a read-only mount), which the
// overlay must refuse with the same code and reason while making nothing.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bbsfile/overlay_env.h"
#include "platform/env.h"
#include "platform/failure.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;
using bbsfile::OverlayEnv;

class PosixOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(board_ / "pb");
    fs::create_directories(board_ / "logs");
    fs::create_directories(scratch_.path());
    WriteFile(board_ / "pb/USERS.BBS", "users");
    boardEnv_ = NewSystemEnv("", board_ / "pb");
    scratchEnv_ = NewSystemEnv("", scratch_.path());
    env_ = std::make_unique<OverlayEnv>(boardEnv_.get(), scratchEnv_.get(), board_ / "pb");
  }

  TempDir board_;
  TempDir scratch_;
  std::unique_ptr<Env> boardEnv_;
  std::unique_ptr<Env> scratchEnv_;
  std::unique_ptr<OverlayEnv> env_;
};

// check's overlay asks the board whether its lock is free: a lock held by
// another process shows, and a lock file the board deleted after the pass
// opened it is not made again on the board.
TEST_F(PosixOverlay, ALockProbeAnswersAsTheBoardAndMakesNothing) {
  env_->SetProbeLocks(true);
  WriteFile(board_ / "pb/QUILLET.LCK", "");
  // Another process's lock: a child holds it until told to go.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<File> held;
    if (boardEnv_->Open("QUILLET.LCK", OpenMode::kLock, &held) != kOk || held->Lock() != kOk) {
      _exit(1);
    }
    char c = 1;
    if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  std::unique_ptr<File> f;
  ASSERT_EQ(env_->Open("QUILLET.LCK", OpenMode::kLock, &f), kOk);
  EXPECT_EQ(f->Lock(), kAccessDenied);
  ASSERT_EQ(write(go[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(f->Lock(), kOk);
  // Deleted by the board between the look and the lock.
  fs::remove(board_ / "pb/QUILLET.LCK");
  EXPECT_EQ(f->Lock(), kFileNotFound);
  EXPECT_FALSE(fs::exists(board_ / "pb/QUILLET.LCK"));
  f->Close();
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

// A sysop may link the log to where the system keeps its logs: the log's
// open follows the link, as the pass's does, and its file stays as it was.
TEST_F(PosixOverlay, TheLogIsOpenedThroughALink) {
  WriteFile(board_ / "logs/q.log", "old line\r\n");
  fs::create_symlink(board_ / "logs/q.log", board_ / "pb/QUILLET.LOG");
  std::unique_ptr<File> f;
  ASSERT_EQ(env_->Open("QUILLET.LOG", OpenMode::kAppendCreate, &f), kOk);
  ASSERT_EQ(f->Write("new line\r\n", 10), kOk);
  EXPECT_EQ(f->Close(), kOk);
  EXPECT_EQ(ReadFile(board_ / "logs/q.log"), "old line\r\n");
  ASSERT_EQ(env_->Open("QUILLET.LOG", OpenMode::kReadOnly, &f), kOk);
  std::string bytes(64, '\0');
  size_t got = 0;
  ASSERT_EQ(f->Read(bytes.data(), bytes.size(), &got), kOk);
  EXPECT_EQ(bytes.substr(0, got), "old line\r\nnew line\r\n");
  f->Close();
}

// The log on a file system mounted read-only (systemd's ProtectSystem=
// strict): a new log and one that is there are refused as the board's own
// layer refuses them, with the reason its line names.
TEST_F(PosixOverlay, AReadOnlyMountRefusesTheLogAsTheSystemDoes) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  WriteFile(board_ / "logs/THERE.LOG", "line\r\n");
  const std::string logs = board_ / "logs";
  if (mount(logs.c_str(), logs.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount here";
  }
  if (mount(nullptr, logs.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    umount(logs.c_str());
    GTEST_SKIP() << "cannot make a read-only mount here";
  }
  for (const char* name : {"NEW.LOG", "THERE.LOG"}) {
    SCOPED_TRACE(name);
    const std::string path = "..\\logs\\" + std::string(name);
    // The board's own answer: on a read-only mount it makes nothing.
    std::unique_ptr<File> f;
    SetLastFailureReason("");
    Code real = boardEnv_->Open(path, OpenMode::kAppendCreate, &f);
    std::string realReason = LastFailureReason();
    SetLastFailureReason("");
    Code overlaid = env_->Open(path, OpenMode::kAppendCreate, &f);
    EXPECT_EQ(overlaid, real);
    EXPECT_EQ(overlaid, kAccessDenied);
    EXPECT_EQ(LastFailureReason(), realReason);
    EXPECT_EQ(LastFailureReason(), "read-only file system");
  }
  umount(logs.c_str());
  EXPECT_FALSE(fs::exists(board_ / "logs/NEW.LOG"));
  EXPECT_EQ(ReadFile(board_ / "logs/THERE.LOG"), "line\r\n");
  EXPECT_TRUE(fs::is_empty(scratch_.path()));
}

}  // namespace
}  // namespace quillet::testing
