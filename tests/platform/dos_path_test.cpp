// DOS paths on a real temporary tree, the same on every platform: either
// separator, any case, a missing directory told from a missing file, and a
// name made anew in the spelling that is already there.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dos_path_helpers.h"
#include "platform/env.h"
#include "support/temp_env_test.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using platform_tests::CreateWith;
using platform_tests::Entries;
using platform_tests::OnDrive;
using platform_tests::Slurp;
using platform_tests::Slurped;
using testing::ReadFile;
using testing::WriteFile;

class DosPathTest : public testing::TempEnvTest {};

TEST_F(DosPathTest, MissingDirectoryIsThreeMissingFileIsTwo) {
  WriteFile(root / "FILE.TXT", "f");
  WriteFile(root / "A.TXT", "a");
  WriteFile(root / "sub/IN.TXT", "i");
  WriteFile(root / "sub/X.DAT", "x");
  struct Case {
    std::string path;
    Code code;
  };
  const Case cases[] = {
      {"MISSING.TXT", kFileNotFound},
      {"SUB\\MISSING.TXT", kFileNotFound},
      {"SUB\\NONE.DAT", kFileNotFound},
      {OnDrive(env, root.path(), "SUB\\MISSING2.TXT"), kFileNotFound},
      {"NOWHERE\\X.TXT", kPathNotFound},
      {"NODIR\\X.DAT", kPathNotFound},
      {"SUB\\NOWHERE\\X.TXT", kPathNotFound},
      {"SUB\\NODIR\\X.DAT", kPathNotFound},
      {OnDrive(env, root.path(), "NOWHERE\\X.TXT"), kPathNotFound},
      // A file where a directory should be.
      {"FILE.TXT\\X.TXT", kPathNotFound},
      {"file.txt\\X.TXT", kPathNotFound},
      // The system would end the path at the NUL and name another file.
      {std::string("A.TXT\0.BAK", 10), kPathNotFound},
      {std::string("SUB\\X.DAT\0.BAK", 14), kPathNotFound},
  };
  for (const Case& c : cases) {
    std::unique_ptr<File> file;
    EXPECT_EQ(env.Open(c.path, OpenMode::kReadOnly, &file), c.code) << c.path;
    EXPECT_EQ(env.Open(c.path, OpenMode::kReadWrite, &file), c.code) << c.path;
    EXPECT_EQ(env.Open(c.path, OpenMode::kAppend, &file), c.code) << c.path;
    EXPECT_EQ(env.Delete(c.path), c.code) << c.path;
    // Creating needs only the directories.
    Code create = c.code == kFileNotFound ? kOk : c.code;
    EXPECT_EQ(env.Open(c.path, OpenMode::kCreate, &file), create) << c.path;
    EXPECT_EQ(env.Open(c.path, OpenMode::kAppendCreate, &file), create) << c.path;
  }
  // The files the refused paths begin with are as they were.
  EXPECT_EQ(ReadFile(root / "FILE.TXT"), "f");
  EXPECT_EQ(ReadFile(root / "A.TXT"), "a");
  EXPECT_EQ(ReadFile(root / "sub/IN.TXT"), "i");
  EXPECT_EQ(ReadFile(root / "sub/X.DAT"), "x");
}

// Every spelling names the one file, and a file made anew over it keeps its
// spelling.
TEST_F(DosPathTest, SeparatorsAndCaseNameTheSameFile) {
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
  EXPECT_EQ(Entries(root / "Pb/Data"), std::vector<std::string>{"users.bbs"});
  EXPECT_EQ(ReadFile(root / "Pb/Data/users.bbs"), "new");
}

// Without a drive a path is taken from the work directory, or as it stands
// when absolute, in either separator.
TEST_F(DosPathTest, WithoutADriveRelativeOrAbsolute) {
  WriteFile(root / "c/PB/USERS.BBS", "c-users");
  WriteFile(root / "PB/USERS.BBS", "root-users");
  std::string native = root.path();
  std::replace(native.begin(), native.end(), '/', '\\');
  struct Case {
    std::string path;
    std::string bytes;
  };
  const Case cases[] = {
      {"PB\\USERS.BBS", "root-users"},
      {"c\\PB\\USERS.BBS", "c-users"},
      {native + "\\PB\\USERS.BBS", "root-users"},
      {root.path() + "/c/pb/users.bbs", "c-users"},
  };
  for (const Case& c : cases) {
    Slurped s = Slurp(env, c.path);
    EXPECT_EQ(s.code, kOk) << c.path;
    EXPECT_EQ(s.bytes, c.bytes) << c.path;
  }
}

TEST_F(DosPathTest, NestedDirectoriesInTheWrongCase) {
  WriteFile(root / "Bbs/Data/Users.Bbs", "deep");
  EXPECT_EQ(Slurp(env, "bBS\\dATA\\USERS.bbs").bytes, "deep");
  EXPECT_EQ(Slurp(env, OnDrive(env, root.path(), "BBS\\DATA\\USERS.BBS")).bytes, "deep");
  EXPECT_EQ(env.SyncDirOf(OnDrive(env, root.path(), "bbs\\data\\USERS.BBS")), kOk);
  EXPECT_EQ(env.Rename("BBS\\DATA\\USERS.BBS", "bbs\\data\\USERS.BAK"), kOk);
  EXPECT_EQ(Entries(root / "Bbs/Data"), (std::vector<std::string>{"USERS.BAK"}));
}

TEST_F(DosPathTest, LowerCaseFilesAreFoundAndKeepTheirSpelling) {
  WriteFile(root / "users.bbs", "old users");
  WriteFile(root / "pb/template.pb", "templates");
  EXPECT_EQ(Slurp(env, "USERS.BBS").bytes, "old users");
  EXPECT_EQ(Slurp(env, "PB\\TEMPLATE.PB").bytes, "templates");

  ASSERT_EQ(CreateWith(env, "USERS.BBS", "new"), kOk);
  ASSERT_EQ(CreateWith(env, "PB\\NEW.LOG", "log"), kOk);
  EXPECT_EQ(Entries(root.path()), (std::vector<std::string>{"pb", "users.bbs"}));
  EXPECT_EQ(Entries(root / "pb"), (std::vector<std::string>{"NEW.LOG", "template.pb"}));
  EXPECT_EQ(ReadFile(root / "users.bbs"), "new");

  std::unique_ptr<File> file;
  ASSERT_EQ(env.Open("Pb\\New.Log", OpenMode::kAppend, &file), kOk);
  ASSERT_EQ(file->Write("+", 1), kOk);
  EXPECT_EQ(ReadFile(root / "pb/NEW.LOG"), "log+");
  // Opened for appending or created: an existing spelling is the file, a
  // missing name takes the spelling given.
  ASSERT_EQ(env.Open("PB\\new.log", OpenMode::kAppendCreate, &file), kOk);
  ASSERT_EQ(file->Write("+", 1), kOk);
  ASSERT_EQ(env.Open("pB\\Other.Log", OpenMode::kAppendCreate, &file), kOk);
  ASSERT_EQ(file->Write("o", 1), kOk);
  file.reset();
  EXPECT_EQ(Entries(root / "pb"),
            (std::vector<std::string>{"NEW.LOG", "Other.Log", "template.pb"}));
  EXPECT_EQ(ReadFile(root / "pb/NEW.LOG"), "log++");
  EXPECT_EQ(ReadFile(root / "pb/Other.Log"), "o");
}

TEST_F(DosPathTest, RenameTargetInAnySpellingExists) {
  WriteFile(root / "USERS.BBS", "live");
  WriteFile(root / "users.bak", "old backup");
  EXPECT_EQ(env.Rename("USERS.BBS", "USERS.BAK"), kAccessDenied);
  EXPECT_EQ(Entries(root.path()), (std::vector<std::string>{"USERS.BBS", "users.bak"}));
  EXPECT_EQ(ReadFile(root / "users.bak"), "old backup");

  ASSERT_EQ(env.Delete("USERS.BAK"), kOk);
  ASSERT_EQ(env.Rename("USERS.BBS", "USERS.BAK"), kOk);
  EXPECT_EQ(Entries(root.path()), (std::vector<std::string>{"USERS.BAK"}));
  EXPECT_EQ(ReadFile(root / "USERS.BAK"), "live");
  // A name differing only in case is the same name to DOS.
  EXPECT_EQ(env.Rename("USERS.BAK", "users.bak"), kAccessDenied);
}

TEST_F(DosPathTest, BaseCopiedInLowerCaseIsBackedUpAndWrittenAnew) {
  WriteFile(root / "users.bbs", "copied from DOS");
  ASSERT_EQ(env.Rename("USERS.BBS", "USERS.BAK"), kOk);
  ASSERT_EQ(CreateWith(env, "USERS.BBS", "rewritten"), kOk);
  EXPECT_EQ(Entries(root.path()), (std::vector<std::string>{"USERS.BAK", "USERS.BBS"}));
  EXPECT_EQ(ReadFile(root / "USERS.BAK"), "copied from DOS");
}

TEST_F(DosPathTest, RenameIntoADirectoryOfAnotherCase) {
  WriteFile(root / "A.TXT", "a");
  WriteFile(root / "sub/KEEP", "");
  ASSERT_EQ(env.Rename("a.txt", "SUB\\B.TXT"), kOk);
  EXPECT_EQ(Entries(root / "sub"), (std::vector<std::string>{"B.TXT", "KEEP"}));
}

}  // namespace
}  // namespace quillet
