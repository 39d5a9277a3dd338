// DOS paths on a real temporary tree: drives, separators, case.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::TestEnv;
using testing::WriteFile;
namespace fs = std::filesystem;

// The open's code, and the file's bytes when it opened.
struct Slurped {
  Code code = kOk;
  std::string bytes;
};

Slurped Slurp(Env& env, const std::string& path) {
  Slurped s;
  std::unique_ptr<File> file;
  s.code = env.Open(path, OpenMode::kReadOnly, &file);
  if (s.code != kOk) return s;
  char buf[256];
  size_t got = 0;
  while (file->Read(buf, sizeof buf, &got) == kOk && got > 0) s.bytes.append(buf, got);
  return s;
}

Code CreateWith(Env& env, const std::string& path, const std::string& bytes) {
  std::unique_ptr<File> file;
  if (Code code = env.Open(path, OpenMode::kCreate, &file)) return code;
  if (Code code = file->Write(bytes.data(), bytes.size())) return code;
  return file->Close();
}

// The names in native directory `dir`, sorted.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Gives a directory an old modification time, so that what it holds may be
// remembered between lookups.
void AgeDirectory(const std::string& dir) {
  struct timespec times[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
  ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

class PathTest : public ::testing::Test {
 protected:
  TempDir root;
  TestEnv env{root.path()};
};

TEST_F(PathTest, DrivesAndSeparatorsNameTheSameFile) {
  WriteFile(root / "c/PB/USERS.BBS", "c-users");
  WriteFile(root / "d/X.TXT", "d-x");
  WriteFile(root / "PB/USERS.BBS", "root-users");
  env.SetDrives({{'C', root / "c"}, {'D', "d"}});
  std::string native = root.path();
  std::replace(native.begin(), native.end(), '/', '\\');
  struct Case {
    std::string path;
    std::string bytes;
  };
  const Case cases[] = {
      {"C:\\PB\\USERS.BBS", "c-users"},
      {"C:PB\\USERS.BBS", "c-users"},
      {"c:/pb/users.bbs", "c-users"},
      {"C:\\PB\\\\USERS.BBS", "c-users"},
      {"C:\\PB/./USERS.BBS", "c-users"},
      // A relative drive directory hangs from the work directory.
      {"D:X.TXT", "d-x"},
      {"d:\\X.TXT", "d-x"},
      // Without a drive: relative to the work directory, or absolute.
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

// A drive without an entry, and one whose directory holds a NUL (the system
// would cut the path there and name another directory: here the very one
// that holds A.TXT), are unusable: every path on them is 3.
TEST_F(PathTest, UnmappedDriveIsPathNotFound) {
  WriteFile(root / "c/A.TXT", "a");
  env.SetDrives({{'C', root / "c"}, {'E', root / "c"}});
  // The later map replaces the earlier one whole.
  env.SetDrives({{'C', root / "c"}, {'N', root / std::string("c\0/elsewhere", 12)}});
  for (std::string drive : {"E:", "N:"}) {
    SCOPED_TRACE(drive);
    std::unique_ptr<File> file;
    for (OpenMode mode :
         {OpenMode::kReadOnly, OpenMode::kReadWrite, OpenMode::kCreate, OpenMode::kAppend}) {
      EXPECT_EQ(env.Open(drive + "\\A.TXT", mode, &file), kPathNotFound) << static_cast<int>(mode);
      EXPECT_EQ(file, nullptr);
    }
    EXPECT_EQ(env.Rename("C:\\A.TXT", drive + "\\B.TXT"), kPathNotFound);
    EXPECT_EQ(env.Rename(drive + "\\A.TXT", "C:\\B.TXT"), kPathNotFound);
    EXPECT_EQ(env.Delete(drive + "A.TXT"), kPathNotFound);
    EXPECT_EQ(env.SyncDirOf(drive + "\\A.TXT"), kPathNotFound);
  }
  EXPECT_EQ(Slurp(env, "C:\\A.TXT").bytes, "a");
  EXPECT_EQ(Entries(root / "c"), (std::vector<std::string>{"A.TXT"}));
}

// Every spelling of a name in its directory, in byte order, seen at once
// even right after a change (the listing is never one remembered).
TEST_F(PathTest, SpellingsListEveryCaseVariant) {
  WriteFile(root / "DATA/users.bbs", "1");
  WriteFile(root / "DATA/USERS.BBS", "2");
  WriteFile(root / "DATA/USERSPB.BBS", "3");
  WriteFile(root / "DATA/USERS.BBSX", "4");
  env.SetDrives({{'C', root.path()}});
  std::vector<std::string> names;
  // Looked up once, so a listing of DATA may be remembered.
  EXPECT_EQ(Slurp(env, "C:\\data\\USERSPB.BBS").bytes, "3");
  WriteFile(root / "DATA/Users.Bbs", "5");
  struct Case {
    const char* path;
    Code code;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"C:\\DATA\\USERS.BBS", kOk, {"USERS.BBS", "Users.Bbs", "users.bbs"}},
      {"c:\\data\\users.bbs", kOk, {"USERS.BBS", "Users.Bbs", "users.bbs"}},
      {"DATA/USERSPB.BBS", kOk, {"USERSPB.BBS"}},
      {"DATA/USERS.BAK", kOk, {}},
      {"NODIR/USERS.BBS", kOk, {}},
      {"Q:\\USERS.BBS", kPathNotFound, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(env.Spellings(c.path, &names), c.code) << c.path;
    EXPECT_EQ(names, c.names) << c.path;
  }
}

TEST_F(PathTest, MissingDirectoryIsThreeMissingFileIsTwo) {
  WriteFile(root / "FILE.TXT", "f");
  WriteFile(root / "sub/IN.TXT", "i");
  env.SetDrives({{'C', root.path()}, {'M', root / "absent"}});
  struct Case {
    const char* path;
    Code code;
  };
  const Case cases[] = {
      {"MISSING.TXT", kFileNotFound},
      {"SUB\\MISSING.TXT", kFileNotFound},
      {"C:\\SUB\\MISSING2.TXT", kFileNotFound},
      {"NOWHERE\\X.TXT", kPathNotFound},
      {"SUB\\NOWHERE\\X.TXT", kPathNotFound},
      {"C:\\NOWHERE\\X.TXT", kPathNotFound},
      // A file where a directory should be.
      {"FILE.TXT\\X.TXT", kPathNotFound},
      {"file.txt\\X.TXT", kPathNotFound},
      // A drive whose directory is not there.
      {"M:X.TXT", kPathNotFound},
  };
  for (const Case& c : cases) {
    std::unique_ptr<File> file;
    EXPECT_EQ(env.Open(c.path, OpenMode::kReadWrite, &file), c.code) << c.path;
    EXPECT_EQ(env.Open(c.path, OpenMode::kAppend, &file), c.code) << c.path;
    EXPECT_EQ(env.Delete(c.path), c.code) << c.path;
    // Creating needs only the directories.
    Code create = c.code == kFileNotFound ? kOk : c.code;
    EXPECT_EQ(env.Open(c.path, OpenMode::kCreate, &file), create) << c.path;
  }
}

TEST_F(PathTest, LowerCaseFilesAreFoundAndKeepTheirSpelling) {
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
}

TEST_F(PathTest, NestedDirectoriesInTheWrongCase) {
  WriteFile(root / "Bbs/Data/Users.Bbs", "deep");
  env.SetDrives({{'C', root.path()}});
  EXPECT_EQ(Slurp(env, "bBS\\dATA\\USERS.bbs").bytes, "deep");
  EXPECT_EQ(Slurp(env, "C:\\BBS\\DATA\\USERS.BBS").bytes, "deep");
  EXPECT_EQ(env.SyncDirOf("C:\\bbs\\data\\USERS.BBS"), kOk);
  EXPECT_EQ(env.Rename("BBS\\DATA\\USERS.BBS", "bbs\\data\\USERS.BAK"), kOk);
  EXPECT_EQ(Entries(root / "Bbs/Data"), (std::vector<std::string>{"USERS.BAK"}));
}

TEST_F(PathTest, ExactSpellingFirstElseFirstVariantInByteOrder) {
  WriteFile(root / "ab", "lower");
  WriteFile(root / "aB", "mixed-2");
  WriteFile(root / "Ab", "mixed-1");
  WriteFile(root / "dir/F", "lower dir");
  WriteFile(root / "DIR/F", "upper dir");
  EXPECT_EQ(Slurp(env, "ab").bytes, "lower");
  EXPECT_EQ(Slurp(env, "aB").bytes, "mixed-2");
  EXPECT_EQ(Slurp(env, "AB").bytes, "mixed-1");
  EXPECT_EQ(Slurp(env, "dIr\\F").bytes, "upper dir");
  EXPECT_EQ(Slurp(env, "dir\\f").bytes, "lower dir");
  // Only ASCII letters fold: a byte above 0x7F must match as it stands.
  WriteFile(root / "\xE9t\xE9", "latin");
  EXPECT_EQ(Slurp(env, "\xE9T\xE9").bytes, "latin");
  EXPECT_EQ(Slurp(env, "\xC9T\xC9").code, kFileNotFound);
}

TEST_F(PathTest, RenameTargetInAnySpellingExists) {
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

TEST_F(PathTest, BaseCopiedInLowerCaseIsBackedUpAndWrittenAnew) {
  WriteFile(root / "users.bbs", "copied from DOS");
  ASSERT_EQ(env.Rename("USERS.BBS", "USERS.BAK"), kOk);
  ASSERT_EQ(CreateWith(env, "USERS.BBS", "rewritten"), kOk);
  EXPECT_EQ(Entries(root.path()), (std::vector<std::string>{"USERS.BAK", "USERS.BBS"}));
  EXPECT_EQ(ReadFile(root / "USERS.BAK"), "copied from DOS");
}

TEST_F(PathTest, RenameIntoADirectoryOfAnotherCase) {
  WriteFile(root / "A.TXT", "a");
  WriteFile(root / "sub/KEEP", "");
  ASSERT_EQ(env.Rename("a.txt", "SUB\\B.TXT"), kOk);
  EXPECT_EQ(Entries(root / "sub"), (std::vector<std::string>{"B.TXT", "KEEP"}));
}

TEST_F(PathTest, PathWithNulIsRefused) {
  WriteFile(root / "A.TXT", "a");
  std::string path("A.TXT\0.BAK", 10);
  std::unique_ptr<File> file;
  EXPECT_EQ(env.Open(path, OpenMode::kReadOnly, &file), kPathNotFound);
  EXPECT_EQ(env.Delete(path), kPathNotFound);
  EXPECT_TRUE(testing::FileExists(root / "A.TXT"));
}

// What a directory held may be remembered; a change to it must still be seen,
// also one that leaves its modification time as it was.
TEST_F(PathTest, ChangedDirectoryIsLookedAtAgain) {
  WriteFile(root / "data.txt", "lower");
  AgeDirectory(root.path());
  EXPECT_EQ(Slurp(env, "DATA.TXT").bytes, "lower");
  EXPECT_EQ(Slurp(env, "DATA.TXT").bytes, "lower");

  WriteFile(root / "Data.txt", "mixed");
  AgeDirectory(root.path());
  EXPECT_EQ(Slurp(env, "DATA.TXT").bytes, "mixed");

  fs::remove(root / "Data.txt");
  fs::remove(root / "data.txt");
  AgeDirectory(root.path());
  EXPECT_EQ(Slurp(env, "DATA.TXT").code, kFileNotFound);

  // The program's own changes.
  WriteFile(root / "log.txt", "x");
  AgeDirectory(root.path());
  EXPECT_EQ(Slurp(env, "LOG.TXT").bytes, "x");
  ASSERT_EQ(env.Delete("LOG.TXT"), kOk);
  ASSERT_EQ(CreateWith(env, "LOG.TXT", "y"), kOk);
  EXPECT_EQ(Entries(root.path()), (std::vector<std::string>{"LOG.TXT"}));
}

}  // namespace
}  // namespace quillet
