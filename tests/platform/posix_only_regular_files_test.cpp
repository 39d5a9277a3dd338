// Only regular files are opened: a FIFO or a device is refused at its open,
// without waiting on it, and left as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/env.h"
#include "support/temp_env_test.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::TestEnv;
using testing::WriteFile;
namespace fs = std::filesystem;

constexpr OpenMode kModes[] = {OpenMode::kReadOnly, OpenMode::kReadWrite, OpenMode::kCreate,
                               OpenMode::kAppend, OpenMode::kAppendCreate};

class OnlyRegularFiles : public testing::TempEnvTest {};

// Each kind of entry that is no file, named in upper case as the program
// names its files, and opened in every mode: 5, nothing to wait for, and
// the entry is still what it was.
TEST_F(OnlyRegularFiles, WhatIsNoFileIsRefusedInEveryMode) {
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
    mode_t type;
  };
  const Case cases[] = {
      {"a FIFO without a writer",
       [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, S_IFIFO},
      {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
       S_IFCHR},
      {"a link to /dev/null", [](const std::string& p) { fs::create_symlink("/dev/null", p); },
       S_IFCHR},
      {"a link to /dev/full", [](const std::string& p) { fs::create_symlink("/dev/full", p); },
       S_IFCHR},
      {"a directory", [](const std::string& p) { fs::create_directory(p); }, S_IFDIR},
      {"a socket",
       [](const std::string& p) {
         int s = socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_GE(s, 0);
         sockaddr_un addr = {};
         addr.sun_family = AF_UNIX;
         ASSERT_LT(p.size(), sizeof addr.sun_path);
         std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
         ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         close(s);
       },
       S_IFSOCK},
  };
  for (const Case& c : cases) {
    for (OpenMode mode : kModes) {
      SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(static_cast<int>(mode)));
      TempDir dir;
      TestEnv here{dir.path()};
      const std::string path = dir / "USERS.BBS";
      c.make(path);
      std::unique_ptr<File> file;
      EXPECT_EQ(here.Open("USERS.BBS", mode, &file), kAccessDenied);
      EXPECT_EQ(file, nullptr);
      // Found through another spelling too.
      EXPECT_EQ(here.Open("users.bbs", mode, &file), kAccessDenied);
      struct stat st;
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, c.type);
    }
  }
}

// A link to a file is the file, and its reads and writes wait as usual (the
// open's no-wait flag is gone once it is known to be a file), where the mode
// follows links: the settings file's and the log's. Every other mode refuses
// the link and leaves its target alone, so whoever may put names in the
// board cannot send the pass's writes elsewhere.
TEST_F(OnlyRegularFiles, ALinkIsTheFileOnlyWhereTheModeFollowsLinks) {
  WriteFile(root / "REAL.BBS", "abc");
  fs::create_symlink(root / "REAL.BBS", root / "USERS.BBS");
  fs::create_symlink(root / "NONE.BBS", root / "DANGLING.BBS");
  struct Case {
    OpenMode mode;
    bool follows;
  } cases[] = {{OpenMode::kReadLinked, true},   {OpenMode::kAppend, true},
               {OpenMode::kAppendCreate, true}, {OpenMode::kReadOnly, false},
               {OpenMode::kReadWrite, false},   {OpenMode::kCreate, false},
               {OpenMode::kCreateNew, false},   {OpenMode::kLock, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    std::unique_ptr<File> file;
    Code code = env.Open("USERS.BBS", c.mode, &file);
    if (!c.follows) {
      EXPECT_EQ(code, kAccessDenied);
      EXPECT_EQ(file, nullptr);
      // Nor is a file made where a link leads nowhere.
      EXPECT_EQ(env.Open("DANGLING.BBS", c.mode, &file), kAccessDenied);
      EXPECT_FALSE(fs::exists(root / "NONE.BBS"));
      continue;
    }
    ASSERT_EQ(code, kOk);
    ASSERT_EQ(file->Seek(0), kOk);
    char buf[3];
    size_t got = 0;
    ASSERT_EQ(file->Read(buf, sizeof buf, &got), kOk);
    EXPECT_EQ(std::string(buf, got), "abc");
    EXPECT_EQ(file->Close(), kOk);
  }
  EXPECT_EQ(ReadFile(root / "REAL.BBS"), "abc");
  EXPECT_TRUE(fs::is_symlink(root / "USERS.BBS"));
}

}  // namespace
}  // namespace quillet
