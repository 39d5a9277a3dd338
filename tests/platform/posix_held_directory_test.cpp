// A directory held by a pass: whatever is put in its place afterwards, every
// step goes on in the directory that was opened.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "support/temp_env_test.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::WriteFile;
namespace fs = std::filesystem;

class HeldDirectory : public testing::TempEnvTest {
 protected:
  // "board" held (in the DOS spelling given), then moved away and a link to
  // an empty directory put in its place, as another account could.
  void HoldThenSwap(const std::string& spelling) {
    WriteFile(root / "board/USERS.BBS", "old");
    WriteFile(root / "board/USERS.BAK", "bak");
    ASSERT_EQ(env.HoldDirectoryOf(spelling + "\\QUILLET.LCK"), kOk);
    fs::rename(root / "board", root / "moved");
    fs::create_directory(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", root / "board");
  }
};

TEST_F(HeldDirectory, EveryStepGoesToTheDirectoryOpened) {
  for (const char* spelling : {"board", "BOARD"}) {
    SCOPED_TRACE(spelling);
    fs::remove_all(root / "moved");
    fs::remove_all(root / "elsewhere");
    fs::remove(root / "board");
    HoldThenSwap(spelling);
    const std::string d = std::string(spelling) + "\\";
    std::unique_ptr<File> f;
    ASSERT_EQ(env.Open(d + "USERS.BBS", OpenMode::kReadWrite, &f), kOk);
    char buf[3];
    size_t got = 0;
    ASSERT_EQ(f->Read(buf, sizeof buf, &got), kOk);
    EXPECT_EQ(std::string(buf, got), "old");
    f.reset();
    ASSERT_EQ(env.Open(d + "USERS.QNW", OpenMode::kCreateNew, &f), kOk);
    ASSERT_EQ(f->Write("new", 3), kOk);
    ASSERT_EQ(f->Close(), kOk);
    EXPECT_EQ(env.Link(d + "USERS.BBS", d + "USERS.QBK"), kOk);
    EXPECT_EQ(env.Replace(d + "USERS.QNW", d + "USERS.BBS"), kOk);
    EXPECT_EQ(env.Replace(d + "USERS.QBK", d + "USERS.BAK"), kOk);
    EXPECT_EQ(env.Rename(d + "USERS.BAK", d + "USERS.OLD"), kOk);
    EXPECT_EQ(env.Delete(d + "USERS.OLD"), kOk);
    EXPECT_EQ(env.SyncDirOf(d + "USERS.BBS"), kOk);
    EntryInfo e;
    ASSERT_EQ(env.Inspect(d + "USERS.BBS", &e), kOk);
    EXPECT_TRUE(e.exists && e.regular && !e.link);
    ASSERT_EQ(env.Open(d + "QUILLET.LCK", OpenMode::kLock, &f), kOk);
    EXPECT_EQ(f->Lock(), kOk);
    f.reset();

    EXPECT_EQ(ReadFile(root / "moved/USERS.BBS"), "new");
    EXPECT_TRUE(FileExists(root / "moved/QUILLET.LCK"));
    EXPECT_FALSE(FileExists(root / "moved/USERS.BAK"));
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));

    // Let go, the names are found afresh: through the link now there.
    env.ReleaseDirectories();
    EXPECT_EQ(env.Open(d + "USERS.BBS", OpenMode::kReadOnly, &f), kFileNotFound);
  }
}

}  // namespace
}  // namespace quillet
