// DOS paths of the POSIX layer on a real temporary tree: drive letters from
// the drive table, case variants side by side, remembered directories.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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
using platform_tests::Slurp;
using platform_tests::Slurped;
using testing::WriteFile;
namespace fs = std::filesystem;

// Gives a directory an old modification time, so that what it holds may be
// remembered between lookups.
void AgeDirectory(const std::string& dir) {
  struct timespec times[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
  ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

class PathTest : public testing::TempEnvTest {};

TEST_F(PathTest, DrivesAndSeparatorsNameTheSameFile) {
  WriteFile(root / "c/PB/USERS.BBS", "c-users");
  WriteFile(root / "d/X.TXT", "d-x");
  // What the path without its drive would name: never read through a drive.
  WriteFile(root / "PB/USERS.BBS", "root-users");
  env.SetDrives({{'C', root / "c"}, {'D', "d"}});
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
    for (OpenMode mode : {OpenMode::kReadOnly, OpenMode::kReadWrite, OpenMode::kCreate,
                          OpenMode::kAppend, OpenMode::kAppendCreate}) {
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

// A drive whose directory is not there: every path on it is a missing
// directory, also to a create.
TEST_F(PathTest, DriveWhoseDirectoryIsMissingIsThree) {
  env.SetDrives({{'M', root / "absent"}});
  for (const char* path : {"M:X.TXT", "M:\\X.TXT"}) {
    std::unique_ptr<File> file;
    EXPECT_EQ(env.Open(path, OpenMode::kReadWrite, &file), kPathNotFound) << path;
    EXPECT_EQ(env.Open(path, OpenMode::kAppend, &file), kPathNotFound) << path;
    EXPECT_EQ(env.Delete(path), kPathNotFound) << path;
    EXPECT_EQ(env.Open(path, OpenMode::kCreate, &file), kPathNotFound) << path;
    EXPECT_EQ(env.Open(path, OpenMode::kAppendCreate, &file), kPathNotFound) << path;
  }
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
