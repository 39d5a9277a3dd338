// The fault env's full disk on its own: what needs a free byte fails with
// 101 from the filling operation on, what needs none goes through. The
// matrix trusts it to stand for a disk with no room left.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/fault_env.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override { Put("A", "0123456789"); }

  std::string Path(const std::string& name) const { return dir / name; }
  void Put(const std::string& name, const std::string& bytes) const {
    WriteFile(Path(name), bytes);
  }
  std::unique_ptr<File> Open(const std::string& name, OpenMode mode) {
    std::unique_ptr<File> f;
    EXPECT_EQ(env->Open(Path(name), mode, &f), kOk) << name;
    return f;
  }

  TempDir dir;
  TestEnv base{dir.path()};
  std::unique_ptr<FaultEnv> env = std::make_unique<FaultEnv>(&base);
};

TEST_F(FullDisk, RefusesWhatNeedsRoomAndLetsTheRestThrough) {
  env->fullFrom = 1;
  // Creating an empty file, opening for appending, renaming, replacing,
  // deleting, syncing and cutting a file shorter need no room.
  auto created = Open("NEW", OpenMode::kCreate);
  auto appended = Open("A", OpenMode::kAppend);
  EXPECT_EQ(created->Sync(), kOk);
  EXPECT_EQ(appended->Truncate(4), kOk);
  // Writing, appending, copying and making a file longer do.
  EXPECT_EQ(created->Write("xy", 2), kDiskWriteError);
  EXPECT_EQ(appended->Write("xy", 2), kDiskWriteError);
  EXPECT_EQ(appended->Truncate(8), kDiskWriteError);
  uint64_t copied = 0;
  EXPECT_EQ(created->CopyRange(*appended, 0, 4, &copied), kDiskWriteError);
  EXPECT_EQ(copied, 0u);
  EXPECT_EQ(created->Close(), kOk);
  EXPECT_EQ(appended->Close(), kOk);
  EXPECT_EQ(env->Rename(Path("NEW"), Path("B")), kOk);
  EXPECT_EQ(env->Replace(Path("B"), Path("A")), kOk);
  EXPECT_EQ(env->SyncDirOf(Path("A")), kOk);
  EXPECT_EQ(ReadFile(Path("A")), "");
  EXPECT_EQ(env->Delete(Path("A")), kOk);
  EXPECT_FALSE(FileExists(Path("A")));
  // The first refusal is the write after the truncate, the fifth operation.
  EXPECT_EQ(env->firstRefused(), 5);
}

TEST_F(FullDisk, FillsAtItsOperationAndNotBefore) {
  // Operations 1 to 3 go through; the disk fills during the fourth, a write
  // of which half is stored; nothing more after it.
  env->fullFrom = 4;
  auto f = Open("A", OpenMode::kAppend);  // 1
  EXPECT_EQ(f->Write("ab", 2), kOk);      // 2
  EXPECT_EQ(f->Sync(), kOk);              // 3
  EXPECT_EQ(env->firstRefused(), 0);
  EXPECT_EQ(f->Write("cdef", 4), kDiskWriteError);  // 4
  EXPECT_EQ(f->Write("gh", 2), kDiskWriteError);    // 5
  EXPECT_EQ(f->Close(), kOk);
  EXPECT_EQ(ReadFile(Path("A")), "0123456789abcd");
  EXPECT_EQ(env->firstRefused(), 4);
}

}  // namespace
}  // namespace quillet::testing
