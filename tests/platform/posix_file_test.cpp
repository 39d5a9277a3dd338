// Open modes, reading, writing, renaming and deleting through the POSIX layer.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/env.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::TempDir;
using testing::TestEnv;
using testing::WriteFile;
namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
 protected:
  TempDir root;
  TestEnv env{root.path()};
};

TEST_F(FileTest, CreateTruncatesAppendWritesAtTheEnd) {
  WriteFile(root / "LOG.TXT", "0123456789");
  std::unique_ptr<File> file;
  ASSERT_EQ(env.Open("LOG.TXT", OpenMode::kCreate, &file), kOk);
  uint64_t size = 99;
  ASSERT_EQ(file->Size(&size), kOk);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(file->Write("abc", 3), kOk);
  ASSERT_EQ(file->Close(), kOk);

  ASSERT_EQ(env.Open("LOG.TXT", OpenMode::kAppend, &file), kOk);
  ASSERT_EQ(file->Seek(0), kOk);
  ASSERT_EQ(file->Write("de", 2), kOk);
  ASSERT_EQ(file->Seek(0), kOk);
  char buf[8] = {};
  size_t got = 0;
  ASSERT_EQ(file->Read(buf, sizeof buf, &got), kOk);
  EXPECT_EQ(std::string(buf, got), "abcde");
  ASSERT_EQ(file->Close(), kOk);
  EXPECT_EQ(ReadFile(root / "LOG.TXT"), "abcde");
}

TEST_F(FileTest, ReadWriteSeekSizeTruncate) {
  WriteFile(root / "R.DAT", "0123456789");
  std::unique_ptr<File> file;
  ASSERT_EQ(env.Open("R.DAT", OpenMode::kReadWrite, &file), kOk);
  char buf[16];
  size_t got = 0;
  ASSERT_EQ(file->Seek(6), kOk);
  ASSERT_EQ(file->Read(buf, 8, &got), kOk);
  EXPECT_EQ(std::string(buf, got), "6789");
  ASSERT_EQ(file->Read(buf, 8, &got), kOk);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(file->Seek(2), kOk);
  ASSERT_EQ(file->Write("XY", 2), kOk);
  ASSERT_EQ(file->Truncate(5), kOk);
  uint64_t size = 0;
  ASSERT_EQ(file->Size(&size), kOk);
  EXPECT_EQ(size, 5u);
  ASSERT_EQ(file->Sync(), kOk);
  ASSERT_EQ(file->Close(), kOk);
  EXPECT_EQ(ReadFile(root / "R.DAT"), "01XY4");
}

TEST_F(FileTest, ClosedFileGivesFileNotOpen) {
  WriteFile(root / "C.DAT", "x");
  std::unique_ptr<File> file;
  ASSERT_EQ(env.Open("C.DAT", OpenMode::kReadWrite, &file), kOk);
  ASSERT_EQ(file->Close(), kOk);
  char c;
  size_t got = 0;
  uint64_t size = 0;
  EXPECT_EQ(file->Close(), kFileNotOpen);
  EXPECT_EQ(file->Read(&c, 1, &got), kFileNotOpen);
  EXPECT_EQ(file->Write(&c, 1), kFileNotOpen);
  EXPECT_EQ(file->Seek(0), kFileNotOpen);
  EXPECT_EQ(file->Size(&size), kFileNotOpen);
  EXPECT_EQ(file->Truncate(0), kFileNotOpen);
  EXPECT_EQ(file->Sync(), kFileNotOpen);
}

TEST_F(FileTest, WriteToReadOnlyHandleIsInvalidHandle) {
  WriteFile(root / "RO.DAT", "x");
  std::unique_ptr<File> file;
  ASSERT_EQ(env.Open("RO.DAT", OpenMode::kReadOnly, &file), kOk);
  EXPECT_EQ(file->Write("y", 1), kInvalidHandle);
  EXPECT_EQ(ReadFile(root / "RO.DAT"), "x");
}

TEST_F(FileTest, RenameAndDelete) {
  WriteFile(root / "A.TXT", "a");
  WriteFile(root / "B.TXT", "b");
  WriteFile(root / "D/IN.TXT", "in");
  struct Case {
    const char* from;
    const char* to;
    Code code;
  };
  const Case cases[] = {
      {"A.TXT", "B.TXT", kAccessDenied},        {"A.TXT", "D", kAccessDenied},
      {"A.TXT", "A.TXT", kAccessDenied},        {"NONE.TXT", "C.TXT", kFileNotFound},
      {"NODIR\\A.TXT", "C.TXT", kPathNotFound}, {"A.TXT", "NODIR\\C.TXT", kPathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(env.Rename(c.from, c.to), c.code) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(ReadFile(root / "A.TXT"), "a");
  EXPECT_EQ(ReadFile(root / "B.TXT"), "b");

  ASSERT_EQ(env.Rename("A.TXT", "D\\C.TXT"), kOk);
  EXPECT_FALSE(FileExists(root / "A.TXT"));
  EXPECT_EQ(ReadFile(root / "D/C.TXT"), "a");

  EXPECT_EQ(env.Delete("D\\C.TXT"), kOk);
  EXPECT_FALSE(FileExists(root / "D/C.TXT"));
  EXPECT_EQ(env.Delete("D\\C.TXT"), kFileNotFound);
  EXPECT_EQ(env.Delete("NODIR\\C.TXT"), kPathNotFound);
  EXPECT_EQ(env.Delete("D"), kAccessDenied);
}

TEST_F(FileTest, RenameToAnotherFileSystemIsNotSameDevice) {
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

TEST_F(FileTest, SyncDirOfNeedsOnlyTheDirectory) {
  WriteFile(root / "SUB/X.TXT", "x");
  env.SetDrives({{'C', root.path()}});
  EXPECT_EQ(env.SyncDirOf("X.TXT"), kOk);
  EXPECT_EQ(env.SyncDirOf("SUB\\X.TXT"), kOk);
  EXPECT_EQ(env.SyncDirOf("sub\\NOT-YET.TXT"), kOk);
  EXPECT_EQ(env.SyncDirOf("C:\\SUB\\"), kOk);
  EXPECT_EQ(env.SyncDirOf("NODIR\\X.TXT"), kPathNotFound);
  EXPECT_EQ(env.SyncDirOf("SUB\\X.TXT\\Y.TXT"), kPathNotFound);
}

TEST_F(FileTest, CopyRangeAppendsTheBytesAndLeavesTheSourceWhereItWas) {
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

TEST_F(FileTest, CopyRangeThatCannotBeMadeIsRefusedAndSaysHowFarItWent) {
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

}  // namespace
}  // namespace quillet
