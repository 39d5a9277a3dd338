// The Win32 file layer, environment and program path (Windows builds only).

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

class Win32FileTest : public ::testing::Test {
 protected:
  TempDir root;
  TestEnv env{root.path()};
};

// Windows takes either separator and does not see case: every spelling
// names the one file, and a file made anew over it keeps its spelling.
TEST_F(Win32FileTest, SeparatorsAndCaseNameTheSameFile) {
  WriteFile(root / "Pb/Data/users.bbs", "users");
  const char* spellings[] = {"Pb\\Data\\users.bbs", "PB/DATA/USERS.BBS", "pb\\data/Users.Bbs"};
  for (const char* path : spellings) {
    std::unique_ptr<File> file;
    ASSERT_EQ(env.Open(path, OpenMode::kReadOnly, &file), kOk) << path;
    char buf[8];
    size_t got = 0;
    ASSERT_EQ(file->Read(buf, sizeof buf, &got), kOk);
    EXPECT_EQ(std::string(buf, got), "users") << path;
  }
  std::string absolute = root / "PB\\DATA\\USERS.BBS";
  std::unique_ptr<File> file;
  ASSERT_EQ(env.Open(absolute, OpenMode::kCreate, &file), kOk);
  ASSERT_EQ(file->Write("new", 3), kOk);
  ASSERT_EQ(file->Close(), kOk);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root / "Pb/Data")) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"users.bbs"});
  EXPECT_EQ(ReadFile(root / "Pb/Data/users.bbs"), "new");
}

TEST_F(Win32FileTest, MissingDirectoryIsThreeMissingFileIsTwo) {
  WriteFile(root / "SUB/X.DAT", "x");
  struct Case {
    std::string path;
    Code code;
  };
  const Case cases[] = {
      {"SUB\\NONE.DAT", kFileNotFound},
      {"NODIR\\X.DAT", kPathNotFound},
      {"SUB\\NODIR\\X.DAT", kPathNotFound},
      // The system would end the path at the NUL and name another file.
      {std::string("SUB\\X.DAT\0.BAK", 14), kPathNotFound},
  };
  for (const Case& c : cases) {
    std::unique_ptr<File> file;
    EXPECT_EQ(env.Open(c.path, OpenMode::kReadWrite, &file), c.code) << c.path;
  }
  // Drive letters are Windows' own: a drive table changes nothing.
  env.SetDrives({{'Q', root.path()}});
  std::unique_ptr<File> file;
  EXPECT_EQ(env.Open("Q:\\SUB\\X.DAT", OpenMode::kReadOnly, &file) == kOk,
            GetFileAttributesA("Q:\\SUB\\X.DAT") != INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(env.Open(root / "SUB\\X.DAT", OpenMode::kReadOnly, &file), kOk);
}

TEST_F(Win32FileTest, CreateTruncatesAppendWritesAtTheEnd) {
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
  // The log cuts its own end in append mode.
  ASSERT_EQ(file->Truncate(4), kOk);
  ASSERT_EQ(file->Write("!", 1), kOk);
  ASSERT_EQ(file->Close(), kOk);
  EXPECT_EQ(ReadFile(root / "LOG.TXT"), "abcd!");
}

TEST_F(Win32FileTest, ReadWriteSeekSizeTruncate) {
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
  // Cutting leaves the position where it was, as ftruncate does.
  ASSERT_EQ(file->Truncate(5), kOk);
  ASSERT_EQ(file->Write("Z", 1), kOk);
  uint64_t size = 0;
  ASSERT_EQ(file->Size(&size), kOk);
  EXPECT_EQ(size, 5u);
  ASSERT_EQ(file->Sync(), kOk);
  ASSERT_EQ(file->Close(), kOk);
  EXPECT_EQ(ReadFile(root / "R.DAT"), "01XYZ");
}

TEST_F(Win32FileTest, ClosedAndReadOnlyHandles) {
  WriteFile(root / "C.DAT", "x");
  std::unique_ptr<File> file;
  ASSERT_EQ(env.Open("C.DAT", OpenMode::kReadOnly, &file), kOk);
  EXPECT_EQ(file->Write("y", 1), kInvalidHandle);
  // Nothing to hand to the disk, and no failure either.
  EXPECT_EQ(file->Sync(), kOk);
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
  EXPECT_EQ(ReadFile(root / "C.DAT"), "x");
}

TEST_F(Win32FileTest, RenameAndDelete) {
  WriteFile(root / "A.TXT", "a");
  WriteFile(root / "B.TXT", "b");
  WriteFile(root / "D/IN.TXT", "in");
  struct Case {
    const char* from;
    const char* to;
    Code code;
  };
  const Case cases[] = {
      {"A.TXT", "B.TXT", kAccessDenied},
      {"A.TXT", "D", kAccessDenied},
      {"A.TXT", "A.TXT", kAccessDenied},
      // Windows would only change the spelling; to DOS the name exists.
      {"A.TXT", "a.txt", kAccessDenied},
      {"NONE.TXT", "C.TXT", kFileNotFound},
      // The missing source is told before the existing target.
      {"NONE.TXT", "B.TXT", kFileNotFound},
      {"NODIR\\A.TXT", "B.TXT", kPathNotFound},
      {"NODIR\\A.TXT", "C.TXT", kPathNotFound},
      {"A.TXT", "NODIR\\C.TXT", kPathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(env.Rename(c.from, c.to), c.code) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(ReadFile(root / "A.TXT"), "a");
  EXPECT_EQ(ReadFile(root / "B.TXT"), "b");

  ASSERT_EQ(env.Rename("a.txt", "D/C.TXT"), kOk);
  EXPECT_FALSE(FileExists(root / "A.TXT"));
  EXPECT_EQ(ReadFile(root / "D/C.TXT"), "a");

  EXPECT_EQ(env.Delete("D\\c.txt"), kOk);
  EXPECT_FALSE(FileExists(root / "D/C.TXT"));
  EXPECT_EQ(env.Delete("D\\C.TXT"), kFileNotFound);
  EXPECT_EQ(env.Delete("NODIR\\C.TXT"), kPathNotFound);
  EXPECT_EQ(env.Delete("D"), kAccessDenied);
  // Unlike unlink, Windows keeps a read-only file, as DOS did.
  fs::permissions(root / "B.TXT", fs::perms(0444));
  EXPECT_EQ(env.Delete("B.TXT"), kAccessDenied);
  EXPECT_EQ(ReadFile(root / "B.TXT"), "b");
}

// The program renames the files it holds open (the log stays open over a pass).
TEST_F(Win32FileTest, OpenFileCanBeRenamed) {
  WriteFile(root / "USERS.BBS", "users");
  std::unique_ptr<File> file;
  ASSERT_EQ(env.Open("USERS.BBS", OpenMode::kReadWrite, &file), kOk);
  EXPECT_EQ(env.Rename("USERS.BBS", "USERS.BAK"), kOk);
  char buf[8];
  size_t got = 0;
  ASSERT_EQ(file->Read(buf, sizeof buf, &got), kOk);
  EXPECT_EQ(std::string(buf, got), "users");
  ASSERT_EQ(file->Close(), kOk);
  EXPECT_EQ(ReadFile(root / "USERS.BAK"), "users");
}

TEST_F(Win32FileTest, SyncDirOfNeedsOnlyTheDirectory) {
  WriteFile(root / "SUB/X.TXT", "x");
  EXPECT_EQ(env.SyncDirOf("X.TXT"), kOk);
  EXPECT_EQ(env.SyncDirOf("SUB\\X.TXT"), kOk);
  EXPECT_EQ(env.SyncDirOf("sub\\NOT-YET.TXT"), kOk);
  EXPECT_EQ(env.SyncDirOf(root / "SUB\\"), kOk);
  EXPECT_EQ(env.SyncDirOf("NODIR\\X.TXT"), kPathNotFound);
  EXPECT_EQ(env.SyncDirOf("SUB\\X.TXT\\Y.TXT"), kPathNotFound);
}

TEST(Win32Env, EnvironmentReadAfreshWithoutDriveDirectories) {
  auto env = NewWin32Env();
  auto has = [](const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
  };
  ASSERT_TRUE(SetEnvironmentVariableA("QUILLET_ENV_TEST", "first"));
  std::vector<std::string> list = env->Environment();
  EXPECT_TRUE(has(list, "QUILLET_ENV_TEST=first"));
  ASSERT_TRUE(SetEnvironmentVariableA("QUILLET_ENV_TEST", "changed"));
  list = env->Environment();
  EXPECT_TRUE(has(list, "QUILLET_ENV_TEST=changed"));
  EXPECT_FALSE(has(list, "QUILLET_ENV_TEST=first"));
  ASSERT_TRUE(SetEnvironmentVariableA("QUILLET_ENV_TEST", nullptr));
  list = env->Environment();
  EXPECT_FALSE(has(list, "QUILLET_ENV_TEST=changed"));
  for (const std::string& e : list) EXPECT_NE(e.front(), '=') << e;
}

// A device is no file: refused in every mode without waiting on it.
TEST_F(Win32FileTest, ADeviceIsRefusedInEveryMode) {
  for (const char* device : {"NUL", "\\\\.\\NUL"}) {
    for (OpenMode mode :
         {OpenMode::kReadOnly, OpenMode::kReadWrite, OpenMode::kCreate, OpenMode::kAppend}) {
      SCOPED_TRACE(std::string(device) + " mode " + std::to_string(static_cast<int>(mode)));
      std::unique_ptr<File> file;
      EXPECT_EQ(env.Open(device, mode, &file), kAccessDenied);
      EXPECT_EQ(file, nullptr);
    }
  }
}

// The file system does not see case: one spelling at most, the one on disk.
TEST_F(Win32FileTest, SpellingsAreTheOneNameOnDisk) {
  WriteFile(root / "users.bbs", "u");
  std::vector<std::string> names;
  EXPECT_EQ(env.Spellings("USERS.BBS", &names), kOk);
  EXPECT_EQ(names, std::vector<std::string>{"users.bbs"});
  EXPECT_EQ(env.Spellings("USERSPB.BBS", &names), kOk);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(env.Spellings("NODIR\\USERS.BBS", &names), kOk);
  EXPECT_TRUE(names.empty());
}

TEST(Win32Env, ProgramPathIsTheModuleFileName) {
  auto env = NewSystemEnv("just-a-name");
  std::string path = env->ProgramPath();
  EXPECT_TRUE(fs::path(path).is_absolute()) << path;
  EXPECT_EQ(fs::path(path).filename().string(), "platform_tests.exe");
  EXPECT_TRUE(FileExists(path));
}

}  // namespace
}  // namespace quillet
