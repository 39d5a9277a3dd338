// Reparse points (symbolic links) at the last name of a path, as the Win32
// file layer meets them. The build compiles this file everywhere (it leaves
// out elsewhere only the Windows test files it names), so its tests are
// there on Windows only.

#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "platform/env.h"
#include "support/temp_env_test.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::WriteFile;

bool IsReparsePoint(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Makes `link` a symbolic link to `target` (a name beside it). False when
// the system makes none: without the privilege or developer mode, or under
// Wine, whose call answers yes and makes nothing.
bool MakeLink(const std::string& link, const char* target) {
  if (!CreateSymbolicLinkA(link.c_str(), target, SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      GetLastError() == ERROR_INVALID_PARAMETER) {
    // Windows before the unprivileged flag refuses the flag itself.
    CreateSymbolicLinkA(link.c_str(), target, 0);
  }
  return IsReparsePoint(link);
}

class Win32ReparseTest : public testing::TempEnvTest {};

// Whoever may put names in a board's directory may put a link there. Only
// the settings file's mode and the log's follow it; every other mode
// refuses it with 5 and neither writes nor empties the file it leads to,
// nor makes one where it leads nowhere, nor puts a file in its place.
TEST_F(Win32ReparseTest, ALinkAtTheNameIsFollowedOnlyByTheModesThatFollowLinks) {
  struct Case {
    OpenMode mode;
    bool follows;
    const char* after;  // the target at the end (it held "real"; "+" is written)
  };
  const Case cases[] = {
      {OpenMode::kReadWrite, false, "real"}, {OpenMode::kReadOnly, false, "real"},
      {OpenMode::kCreate, false, "real"},    {OpenMode::kCreateNew, false, "real"},
      {OpenMode::kLock, false, "real"},      {OpenMode::kReadLinked, true, "real"},
      {OpenMode::kAppend, true, "real+"},    {OpenMode::kAppendCreate, true, "real+"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string link = "L" + std::to_string(++n) + ".BBS";
    std::string target = "T" + std::to_string(n) + ".BBS";
    std::string dangling = "D" + std::to_string(n) + ".BBS";
    std::string nowhere = "N" + std::to_string(n) + ".BBS";
    SCOPED_TRACE(link + " mode " + std::to_string(static_cast<int>(c.mode)));
    WriteFile(root / target, "real");
    if (!MakeLink(root / link, target.c_str()) || !MakeLink(root / dangling, nowhere.c_str())) {
      GTEST_SKIP() << "this system makes no symbolic link here (no privilege, or Wine)";
    }
    std::unique_ptr<File> file;
    Code code = env.Open(link, c.mode, &file);
    if (c.follows) {
      ASSERT_EQ(code, kOk);
      char buf[8];
      size_t got = 0;
      ASSERT_EQ(file->Read(buf, sizeof buf, &got), kOk);
      EXPECT_EQ(std::string(buf, got), "real");
      EXPECT_EQ(file->Write("+", 1) == kOk, std::string(c.after) == "real+");
      EXPECT_EQ(file->Close(), kOk);
    } else {
      EXPECT_EQ(code, kAccessDenied);
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(env.Open(dangling, c.mode, &file), kAccessDenied);
      EXPECT_EQ(file, nullptr);
      EXPECT_FALSE(FileExists(root / nowhere));
    }
    file.reset();
    EXPECT_EQ(ReadFile(root / target), c.after);
    EXPECT_TRUE(IsReparsePoint(root / link));
    EXPECT_TRUE(IsReparsePoint(root / dangling));
  }
}

// A create empties the file it finds itself, once it knows the name is no
// link: the bytes past what the pass then writes are gone.
TEST_F(Win32ReparseTest, ACreateEmptiesTheFileAtTheName) {
  WriteFile(root / "USERS.QNW", "old records");
  std::unique_ptr<File> file;
  ASSERT_EQ(env.Open("USERS.QNW", OpenMode::kCreate, &file), kOk);
  uint64_t size = 1;
  EXPECT_EQ(file->Size(&size), kOk);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(file->Write("new", 3), kOk);
  ASSERT_EQ(file->Close(), kOk);
  EXPECT_EQ(ReadFile(root / "USERS.QNW"), "new");
}

}  // namespace
}  // namespace quillet

#endif  // _WIN32
