// Renaming across file systems, copying ranges and the file-size limit
// through the POSIX layer.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/env.h"
#include "platform/user_break.h"
#include "support/temp_env_test.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::WriteFile;

// What the shared file tests (file_test.cpp) cannot ask of every platform:
// a second file system to rename across, and the system's own copy of a
// range, which only the POSIX layer makes.
class PosixFileTest : public testing::TempEnvTest {};

TEST_F(PosixFileTest, RenameToAnotherFileSystemIsNotSameDevice) {
  struct stat here, there;
  if (stat(root.path().c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 ||
      here.st_dev == there.st_dev || access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second writable file system at /dev/shm";
  }
  WriteFile(root / "A.TXT", "a");
  std::string target = "/dev/shm/quillet-exdev-" + std::to_string(getpid());
  EXPECT_EQ(env.Rename("A.TXT", target), kNotSameDevice);
  EXPECT_EQ(ReadFile(root / "A.TXT"), "a");
  EXPECT_FALSE(FileExists(target));
}

TEST_F(PosixFileTest, CopyRangeAppendsTheBytesAndLeavesTheSourceWhereItWas) {
  WriteFile(root / "FROM.DAT", "0123456789abcdef");
  std::unique_ptr<File> from, to;
  ASSERT_EQ(env.Open("FROM.DAT", OpenMode::kReadOnly, &from), kOk);
  ASSERT_EQ(env.Open("TO.DAT", OpenMode::kCreate, &to), kOk);
  char buf[4] = {};
  size_t got = 0;
  ASSERT_EQ(from->Read(buf, 2, &got), kOk);
  ASSERT_EQ(to->Write("<", 1), kOk);
  uint64_t copied = 0;
  ASSERT_EQ(to->CopyRange(*from, 4, 8, &copied), kOk);
  EXPECT_EQ(copied, 8u);
  ASSERT_EQ(to->Write(">", 1), kOk);
  // The source reads on from where it was; the copy grew the file.
  ASSERT_EQ(from->Read(buf, 2, &got), kOk);
  EXPECT_EQ(std::string(buf, got), "23");
  uint64_t size = 0;
  ASSERT_EQ(to->Size(&size), kOk);
  EXPECT_EQ(size, 10u);
  ASSERT_EQ(to->Close(), kOk);
  EXPECT_EQ(ReadFile(root / "TO.DAT"), "<456789ab>");
}

TEST_F(PosixFileTest, CopyRangeThatCannotBeMadeIsRefusedAndSaysHowFarItWent) {
  WriteFile(root / "FROM.DAT", "0123456789");
  WriteFile(root / "LOG.TXT", "x");
  std::unique_ptr<File> from, to, log;
  ASSERT_EQ(env.Open("FROM.DAT", OpenMode::kReadOnly, &from), kOk);
  ASSERT_EQ(env.Open("TO.DAT", OpenMode::kCreate, &to), kOk);
  uint64_t copied = 99;
  // Past the source's end: what there was, then a refusal for the rest,
  // which the caller's own reads explain.
  EXPECT_EQ(to->CopyRange(*from, 6, 10, &copied), kCopyUnsupported);
  EXPECT_EQ(copied, 4u);
  // The system copies into no file opened for appending.
  ASSERT_EQ(env.Open("LOG.TXT", OpenMode::kAppend, &log), kOk);
  EXPECT_EQ(log->CopyRange(*from, 0, 4, &copied), kCopyUnsupported);
  EXPECT_EQ(copied, 0u);
  ASSERT_EQ(from->Close(), kOk);
  EXPECT_EQ(to->CopyRange(*from, 0, 4, &copied), kFileNotOpen);
  ASSERT_EQ(to->Close(), kOk);
  ASSERT_EQ(log->Close(), kOk);
  EXPECT_EQ(ReadFile(root / "TO.DAT"), "6789");
  EXPECT_EQ(ReadFile(root / "LOG.TXT"), "x");
}

// A write past `ulimit -f` (SIGXFSZ ignored, as the break handlers leave
// it) stores what fits and then fails: both the write that is cut short and
// the one that finds no room are disk write errors, like a full disk's. In a
// child process, which alone has the limit.
TEST_F(PosixFileTest, WritesPastTheFileSizeLimitAreDiskWriteErrors) {
  const std::string bytes(100, 'x');
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstallBreakHandlers();
    struct rlimit limit = {10, 10};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(90);
    std::unique_ptr<File> file;
    if (env.Open("BIG.DAT", OpenMode::kCreate, &file) != kOk) _exit(91);
    if (file->Write(bytes.data(), 4) != kOk) _exit(92);
    Code cut = file->Write(bytes.data(), bytes.size());  // 6 of 100 fit
    Code full = file->Write(bytes.data(), 1);
    _exit(cut == kDiskWriteError && full == kDiskWriteError ? 0 : 93);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(root / "BIG.DAT"), bytes.substr(0, 10));
}

}  // namespace
}  // namespace quillet
