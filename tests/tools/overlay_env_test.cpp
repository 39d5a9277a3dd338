// The preview's file layer: what the pass sees through it is what it would
// see on the board after its own changes, while the board's files stay as
// they were.

#include "bbsfile/overlay_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;
using bbsfile::OverlayEnv;

class Overlay : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(board_ / "pb");
    fs::create_directories(scratch_.path());
    WriteFile(board_ / "pb/USERS.BBS", "users");
    WriteFile(board_ / "pb/USERS.BAK", "old backup");
    WriteFile(board_ / "pb/QUILLET.LOG", "line 1\r\n");
    boardEnv_ = NewSystemEnv("", board_.path());
    scratchEnv_ = NewSystemEnv("", scratch_.path());
    env_ = std::make_unique<OverlayEnv>(boardEnv_.get(), scratchEnv_.get(), board_.path());
  }

  std::string Read(Env& env, const std::string& path) {
    std::unique_ptr<File> f;
    EXPECT_EQ(env.Open(path, OpenMode::kReadOnly, &f), kOk) << path;
    if (!f) return "";
    std::string bytes(64, '\0');
    size_t got = 0;
    EXPECT_EQ(f->Read(bytes.data(), bytes.size(), &got), kOk);
    bytes.resize(got);
    f->Close();
    return bytes;
  }
  std::vector<std::string> Spelled(const std::string& path) {
    std::vector<std::string> names;
    EXPECT_EQ(env_->Spellings(path, &names), kOk);
    return names;
  }
  void ExpectBoardAsMade() {
    EXPECT_EQ(ReadFile(board_ / "pb/USERS.BBS"), "users");
    EXPECT_EQ(ReadFile(board_ / "pb/USERS.BAK"), "old backup");
    EXPECT_EQ(ReadFile(board_ / "pb/QUILLET.LOG"), "line 1\r\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(board_ / "pb")) {
      names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names.size(), 3u);
  }

  TempDir board_;
  TempDir scratch_;
  std::unique_ptr<Env> boardEnv_;
  std::unique_ptr<Env> scratchEnv_;
  std::unique_ptr<OverlayEnv> env_;
};

// The steps of a pass's backup, as the pass takes them: the names move in
// the overlay only, in any spelling, and the new file's bytes go to scratch.
TEST_F(Overlay, BackupStepsMoveNamesOnlyInTheOverlay) {
  EXPECT_EQ(env_->Rename("pb\\USERS.BBS", "pb\\USERS.BAK"), kAccessDenied);  // an existing target
  EXPECT_EQ(env_->Delete("PB/users.bak"), kOk);
  EXPECT_EQ(env_->Delete("pb\\USERS.BAK"), kFileNotFound);
  EXPECT_EQ(env_->Rename("pb\\USERS.BBS", "pb\\USERS.BAK"), kOk);
  EXPECT_EQ(Read(*env_, "pb\\users.bak"), "users");
  std::unique_ptr<File> f;
  EXPECT_EQ(env_->Open("pb\\USERS.BBS", OpenMode::kReadOnly, &f), kFileNotFound);
  EXPECT_EQ(env_->Rename("pb\\USERS.BBS", "pb\\X"), kFileNotFound);
  EXPECT_EQ(Spelled("pb\\USERS.BBS"), std::vector<std::string>{});
  EXPECT_EQ(Spelled("pb\\USERS.BAK"), std::vector<std::string>{"USERS.BAK"});

  ASSERT_EQ(env_->Open("pb\\USERS.BBS", OpenMode::kCreate, &f), kOk);
  ASSERT_EQ(f->Write("new users", 9), kOk);
  EXPECT_EQ(f->Close(), kOk);
  EXPECT_EQ(Read(*env_, "pb\\USERS.BBS"), "new users");
  EXPECT_EQ(Spelled("pb\\USERS.BBS"), std::vector<std::string>{"USERS.BBS"});
  ExpectBoardAsMade();

  // A file that goes takes its scratch copy with it, once its last handle
  // is gone too.
  f.reset();
  EXPECT_EQ(env_->Delete("pb\\USERS.BBS"), kOk);
  EXPECT_TRUE(fs::is_empty(scratch_.path()));
  EXPECT_EQ(env_->Open("pb\\NOWHERE\\X", OpenMode::kCreate, &f), kPathNotFound);
  EXPECT_EQ(env_->Open("pb\\NOWHERE\\X", OpenMode::kReadOnly, &f), kPathNotFound);
  EXPECT_EQ(env_->Rename("pb\\USERS.BAK", "pb\\NOWHERE\\X"), kPathNotFound);
}

// The undo's step: a backup replaces the live name in the overlay only,
// and the file it replaces goes with its scratch copy.
TEST_F(Overlay, ReplacePutsTheBackupUnderTheLiveName) {
  std::unique_ptr<File> f;
  ASSERT_EQ(env_->Open("pb\\USERS.BBS", OpenMode::kCreate, &f), kOk);
  ASSERT_EQ(f->Write("cut", 3), kOk);
  EXPECT_EQ(f->Close(), kOk);
  f.reset();
  EXPECT_EQ(env_->Replace("pb\\users.bak", "pb\\users.bbs"), kOk);
  EXPECT_EQ(Read(*env_, "pb\\USERS.BBS"), "old backup");
  EXPECT_EQ(Spelled("pb\\USERS.BBS"), std::vector<std::string>{"USERS.BBS"});
  EXPECT_EQ(Spelled("pb\\USERS.BAK"), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_empty(scratch_.path()));
  EXPECT_EQ(env_->Replace("pb\\USERS.BAK", "pb\\USERS.BBS"), kFileNotFound);
  EXPECT_EQ(env_->Replace("pb\\USERS.BBS", "pb\\NOWHERE\\X"), kPathNotFound);
  ExpectBoardAsMade();
}

// The steps a pass takes to put a new file in place: its own new file, a
// second name of the live file, the new file over the live name, the second
// name over the backup. All of it in the overlay; the board as made.
TEST_F(Overlay, PuttingANewFileInPlaceMovesNamesOnlyInTheOverlay) {
  std::unique_ptr<File> f;
  ASSERT_EQ(env_->Open("pb\\USERS.QNW", OpenMode::kCreateNew, &f), kOk);
  ASSERT_EQ(f->Write("new users", 9), kOk);
  EXPECT_EQ(f->Close(), kOk);
  f.reset();
  EXPECT_EQ(env_->Open("pb\\USERS.QNW", OpenMode::kCreateNew, &f), kAccessDenied);
  EXPECT_EQ(env_->Open("pb\\users.bbs", OpenMode::kCreateNew, &f), kAccessDenied);
  EXPECT_EQ(env_->Link("pb\\USERS.BBS", "pb\\USERS.BAK"), kAccessDenied);  // a backup is there
  ASSERT_EQ(env_->Link("pb\\USERS.BBS", "pb\\USERS.QBK"), kOk);
  EXPECT_EQ(Read(*env_, "pb\\USERS.QBK"), "users");
  ASSERT_EQ(env_->Replace("pb\\USERS.QNW", "pb\\USERS.BBS"), kOk);
  ASSERT_EQ(env_->Replace("pb\\USERS.QBK", "pb\\USERS.BAK"), kOk);
  EXPECT_EQ(Read(*env_, "pb\\USERS.BBS"), "new users");
  EXPECT_EQ(Read(*env_, "pb\\USERS.BAK"), "users");
  EXPECT_EQ(Spelled("pb\\USERS.QNW"), std::vector<std::string>{});
  EXPECT_EQ(Spelled("pb\\USERS.QBK"), std::vector<std::string>{});
  EXPECT_EQ(env_->Link("pb\\NONE", "pb\\X"), kFileNotFound);
  ExpectBoardAsMade();
}

// A board file written to is copied at its first write, in append mode at
// its end; before that nothing is copied.
TEST_F(Overlay, FirstWriteCopiesTheBoardFile) {
  std::unique_ptr<File> f;
  ASSERT_EQ(env_->Open("pb\\QUILLET.LOG", OpenMode::kAppend, &f), kOk);
  EXPECT_TRUE(fs::is_empty(scratch_.path()));
  ASSERT_EQ(f->Write("line 2\r\n", 8), kOk);
  EXPECT_EQ(f->Close(), kOk);
  EXPECT_EQ(Read(*env_, "pb\\QUILLET.LOG"), "line 1\r\nline 2\r\n");
  ASSERT_EQ(env_->Open("pb\\QUILLET.LOG", OpenMode::kReadWrite, &f), kOk);
  ASSERT_EQ(f->Truncate(3), kOk);
  f->Close();
  EXPECT_EQ(Read(*env_, "pb\\QUILLET.LOG"), "lin");
  ExpectBoardAsMade();
}

// A log opened for appending or created: the board's own is copied at the
// first write and appended to; a missing one is made on scratch alone, and
// every write to it goes to its end too.
TEST_F(Overlay, AppendOrCreateAppendsToTheBoardsFileOrAScratchOne) {
  std::unique_ptr<File> f;
  ASSERT_EQ(env_->Open("pb\\quillet.log", OpenMode::kAppendCreate, &f), kOk);
  ASSERT_EQ(f->Seek(0), kOk);
  ASSERT_EQ(f->Write("line 2\r\n", 8), kOk);
  EXPECT_EQ(f->Close(), kOk);
  EXPECT_EQ(Read(*env_, "pb\\QUILLET.LOG"), "line 1\r\nline 2\r\n");
  ASSERT_EQ(env_->Open("pb\\NEW.LOG", OpenMode::kAppendCreate, &f), kOk);
  ASSERT_EQ(f->Write("a", 1), kOk);
  ASSERT_EQ(f->Seek(0), kOk);
  ASSERT_EQ(f->Write("b", 1), kOk);
  EXPECT_EQ(f->Close(), kOk);
  ASSERT_EQ(env_->Open("PB\\new.log", OpenMode::kAppendCreate, &f), kOk);
  ASSERT_EQ(f->Write("c", 1), kOk);
  EXPECT_EQ(f->Close(), kOk);
  EXPECT_EQ(Read(*env_, "pb\\NEW.LOG"), "abc");
  EXPECT_EQ(Spelled("pb\\NEW.LOG"), std::vector<std::string>{"NEW.LOG"});
  EXPECT_FALSE(fs::exists(board_ / "pb/NEW.LOG"));
  ExpectBoardAsMade();
}

// What the board would refuse is refused, and nothing the preview does
// keeps a real pass from taking the lock.
TEST_F(Overlay, RefusesWhatTheBoardRefusesAndLocksNothing) {
  fs::permissions(board_ / "pb/USERS.BAK", fs::perms::owner_read);
  std::unique_ptr<File> f;
  EXPECT_EQ(env_->Open("pb\\USERS.BAK", OpenMode::kReadWrite, &f), kAccessDenied);
  EXPECT_EQ(env_->Open("pb\\USERS.BAK", OpenMode::kCreate, &f), kAccessDenied);
  EXPECT_EQ(Read(*env_, "pb\\USERS.BAK"), "old backup");
  fs::permissions(board_ / "pb/USERS.BAK", fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_EQ(env_->Open("pb\\USERS.BBS", OpenMode::kReadOnly, &f), kOk);
  EXPECT_EQ(f->Lock(), kOk);
  std::unique_ptr<File> real;
  ASSERT_EQ(boardEnv_->Open("pb\\USERS.BBS", OpenMode::kReadOnly, &real), kOk);
  EXPECT_EQ(real->Lock(), kOk);
  real->Close();
  f->Close();
  ExpectBoardAsMade();
}

TEST_F(Overlay, DateReplacesTheClocksDay) {
  env_->SetDate(2027, 2, 1);
  LocalTime now = env_->Now();
  EXPECT_EQ(now.year, 2027);
  EXPECT_EQ(now.month, 2);
  EXPECT_EQ(now.day, 1);
}

}  // namespace
}  // namespace quillet::testing
