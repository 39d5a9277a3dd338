// The lock of a whole file, and what a file says about who may use it: the
// same answers from the file layer of every platform.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/env.h"
#include "support/temp_env_test.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using testing::WriteFile;

class FileLockTest : public testing::TempEnvTest {
 protected:
  std::unique_ptr<File> OpenLock() {
    std::unique_ptr<File> f;
    EXPECT_EQ(env.Open("QUILLET.LCK", OpenMode::kReadOnly, &f), kOk);
    return f;
  }

  void SetUp() override { WriteFile(root / "QUILLET.LCK", ""); }
};

TEST_F(FileLockTest, OneHolderAtATimeUntilItsClose) {
  std::unique_ptr<File> first = OpenLock();
  std::unique_ptr<File> second = OpenLock();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Lock(), kOk);
  // Another open of the file, even in the same process, is refused.
  EXPECT_EQ(second->Lock(), kAccessDenied);
  EXPECT_EQ(first->Close(), kOk);
  EXPECT_EQ(second->Lock(), kOk);
  // A handle that goes without a close lets go too.
  second.reset();
  std::unique_ptr<File> third = OpenLock();
  EXPECT_EQ(third->Lock(), kOk);
}

TEST_F(FileLockTest, ALockNeedsAnOpenFile) {
  std::unique_ptr<File> f = OpenLock();
  ASSERT_EQ(f->Close(), kOk);
  EXPECT_EQ(f->Lock(), kFileNotOpen);
}

TEST_F(FileLockTest, AccessIsTakenOverWhereTheSystemHasIt) {
  std::unique_ptr<File> from = OpenLock();
  std::unique_ptr<File> to;
  ASSERT_EQ(env.Open("NEW.BBS", OpenMode::kCreate, &to), kOk);
  FileAccess access;
  ASSERT_EQ(from->GetAccess(&access), kOk);
#ifdef _WIN32
  // Nothing to keep: the read-only attribute is all there is.
  EXPECT_FALSE(access.known);
#else
  EXPECT_TRUE(access.known);
  access.mode = 0640;
#endif
  bool ownerKept = false;
  ASSERT_EQ(to->SetAccess(access, &ownerKept), kOk);
  // The process's own files: the owner stays the owner.
  EXPECT_TRUE(ownerKept);
  FileAccess now;
  ASSERT_EQ(to->GetAccess(&now), kOk);
#ifndef _WIN32
  EXPECT_EQ(now.mode, 0640u);
  EXPECT_EQ(now.owner, access.owner);
#endif
}

}  // namespace
}  // namespace quillet
