// What the Win32 file layer, environment and program path do that the other
// platforms do not (Windows builds only); the shared behaviour of the file
// layer is in file_test.cpp and dos_path_test.cpp.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"
#include "support/temp_env_test.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::WriteFile;
namespace fs = std::filesystem;

class Win32FileTest : public testing::TempEnvTest {};

// Drive letters are Windows' own: a drive table changes nothing.
TEST_F(Win32FileTest, DriveTableChangesNothing) {
  WriteFile(root / "SUB/X.DAT", "x");
  env.SetDrives({{'Q', root.path()}});
  std::unique_ptr<File> file;
  EXPECT_EQ(env.Open("Q:\\SUB\\X.DAT", OpenMode::kReadOnly, &file) == kOk,
            GetFileAttributesA("Q:\\SUB\\X.DAT") != INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(env.Open(root / "SUB\\X.DAT", OpenMode::kReadOnly, &file), kOk);
}

// A lock file that a pass holds cannot be deleted or replaced under it, so
// no second pass can make a new one and lock that; a second open of it is
// let in and finds the lock taken.
TEST_F(Win32FileTest, AHeldLockFileCannotBeDeleted) {
  std::unique_ptr<File> first, second;
  ASSERT_EQ(env.Open("Q.LCK", OpenMode::kLock, &first), kOk);
  ASSERT_EQ(first->Lock(), kOk);
  EXPECT_NE(env.Delete("Q.LCK"), kOk);
  EXPECT_TRUE(FileExists(root / "Q.LCK"));
  ASSERT_EQ(env.Open("Q.LCK", OpenMode::kLock, &second), kOk);
  EXPECT_EQ(second->Lock(), kAccessDenied);
  FileId a, b;
  ASSERT_EQ(first->Identity(&a), kOk);
  ASSERT_EQ(second->Identity(&b), kOk);
  EXPECT_TRUE(a.known && a == b);
  EntryInfo e;
  ASSERT_EQ(env.Inspect("q.lck", &e), kOk);
  EXPECT_TRUE(e.exists && e.regular && !e.link);
  EXPECT_EQ(e.id, a);
  ASSERT_EQ(first->Close(), kOk);
  EXPECT_EQ(second->Lock(), kOk);
}

// A directory in the lock file's place is no lock file; a read-only one is.
TEST_F(Win32FileTest, TheLockFileIsAFileReadOnlyOrNot) {
  std::unique_ptr<File> f;
  fs::create_directory(root / "D.LCK");
  EXPECT_EQ(env.Open("D.LCK", OpenMode::kLock, &f), kAccessDenied);
  EntryInfo e;
  ASSERT_EQ(env.Inspect("D.LCK", &e), kOk);
  EXPECT_TRUE(e.exists && e.directory && !e.regular);
  WriteFile(root / "R.LCK", "");
  ASSERT_TRUE(SetFileAttributesA((root / "R.LCK").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_EQ(env.Open("R.LCK", OpenMode::kLock, &f), kOk);
  EXPECT_EQ(f->Lock(), kOk);
  ASSERT_EQ(env.Inspect("R.LCK", &e), kOk);
  EXPECT_FALSE(e.writable);
  f.reset();
  SetFileAttributesA((root / "R.LCK").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Unlike unlink, Windows keeps a read-only file, as DOS did.
TEST_F(Win32FileTest, AReadOnlyFileIsNotDeleted) {
  WriteFile(root / "B.TXT", "b");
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
    for (OpenMode mode : {OpenMode::kReadOnly, OpenMode::kReadWrite, OpenMode::kCreate,
                          OpenMode::kAppend, OpenMode::kAppendCreate}) {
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

// The code page 866 of a Russian DOS board, as Windows has it.
HighHalf Cp866() {
  HighHalf high{};
  for (int b = 0x80; b <= 0xFF; ++b) {
    char byte = static_cast<char>(b);
    wchar_t w = 0;
    MultiByteToWideChar(866, 0, &byte, 1, &w, 1);
    high[static_cast<size_t>(b - 0x80)] = static_cast<char16_t>(w);
  }
  return high;
}

// A name from a board's file is DOS text: code page 437 first, and where
// that names nothing, the code page of the system's own DOS programs. A
// name the system gave (UTF-8) is read as such.
TEST_F(Win32FileTest, ADosNameIsReadInCodePage437ThenInTheSystemsOwn) {
  const std::string doska = "\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0";  // UTF-8
  const std::string doskaIn866 = "\x84\xAE\xE1\xAA\xA0";
  WriteFile(root / doska + "/USERS.BBS", "users");
  auto russian = NewWin32Env(root.path(), Cp866());
  std::unique_ptr<File> f;
  const struct {
    const char* what;
    Env& env;
    std::string path;
    Code code;
  } opens[] = {
      {"UTF-8 as it is", env, doska + "\\USERS.BBS", kOk},
      {"in 866 where 437 names nothing", *russian, doskaIn866 + "\\USERS.BBS", kOk},
      {"a system whose DOS code page is 437", env, doskaIn866 + "\\USERS.BBS", kPathNotFound},
      {"a name of the root as the system gave it", *russian,
       root.path() + "\\" + doska + "\\USERS.BBS", kOk},
  };
  for (const auto& o : opens) {
    EXPECT_EQ(o.env.Open(o.path, OpenMode::kReadOnly, &f), o.code) << o.what;
    f.reset();
  }
  // A new name goes into the directory that is there.
  ASSERT_EQ(russian->Open(doskaIn866 + "\\USERS.QNW", OpenMode::kCreateNew, &f), kOk);
  f.reset();
  EXPECT_TRUE(FileExists(root / doska + "/USERS.QNW"));
  // Where code page 437 names a directory too, it is the one meant.
  const std::string in437 = "\xC3\xA4\xC2\xAB\xC3\x9F\xC2\xAC\xC3\xA1";  // "ä«ß¬á"
  WriteFile(root / in437 + "/USERS.BBS", "437");
  ASSERT_EQ(russian->Open(doskaIn866 + "\\USERS.BBS", OpenMode::kReadOnly, &f), kOk);
  char got[8] = {};
  size_t n = 0;
  ASSERT_EQ(f->Read(got, sizeof got, &n), kOk);
  EXPECT_EQ(std::string(got, n), "437");
}

}  // namespace
}  // namespace quillet
