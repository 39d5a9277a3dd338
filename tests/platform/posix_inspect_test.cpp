// Looking at a name without following it, telling two names of one file
// apart from two files, and the lock file's open, on the POSIX file layer.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"
#include "support/temp_env_test.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

// Checks what the file layer says about a name, an open file and a lock file when links, hard
// links and other spellings are involved. The tests build entries directly on disk and then ask
// the layer about them. What Inspect reports is compared with the kind of entry made, and its
// identity with that of an open handle. The lock tests open in kLock mode, and the last one sets
// two environments on one directory against each other.
class Inspect : public TempEnvTest {};

TEST_F(Inspect, TellsWhatANameIsWithoutFollowingIt) {
  struct Case {
    const char* what;
    std::function<void(const std::string& root)> make;
    const char* path;  // a DOS path in the root
    Code code;
    // link speaks of the name itself, regular and directory of what it leads to: a link to a file
    // is both link and regular, while one that leads nowhere exists as a link and is neither.
    bool exists, link, regular, directory;
    uint32_t links;
  };
  const std::vector<Case> cases = {
      {"a missing name", [](const std::string&) {}, "X.BBS", kOk, false, false, false, false, 0},
      {"a name in a missing directory", [](const std::string&) {}, "NODIR\\X.BBS", kPathNotFound,
       false, false, false, false, 0},
      {"a name under a file", [](const std::string& r) { WriteFile(r + "/F", "x"); }, "F\\X.BBS",
       kPathNotFound, false, false, false, false, 0},
      {"a file", [](const std::string& r) { WriteFile(r + "/X.BBS", "x"); }, "X.BBS", kOk, true,
       false, true, false, 1},
      {"a file in another case", [](const std::string& r) { WriteFile(r + "/x.bbs", "x"); },
       "X.BBS", kOk, true, false, true, false, 1},
      {"a file with a second hard link",
       [](const std::string& r) {
         WriteFile(r + "/X.BBS", "x");
         fs::create_hard_link(r + "/X.BBS", r + "/Y");
       },
       "X.BBS", kOk, true, false, true, false, 2},
      {"a link to a file",
       [](const std::string& r) {
         WriteFile(r + "/Y", "x");
         fs::create_symlink("Y", r + "/X.BBS");
       },
       "X.BBS", kOk, true, true, true, false, 1},
      {"a link that leads nowhere",
       [](const std::string& r) { fs::create_symlink("NOWHERE", r + "/X.BBS"); }, "X.BBS", kOk,
       true, true, false, false, 0},
      {"a link to itself", [](const std::string& r) { fs::create_symlink("X.BBS", r + "/X.BBS"); },
       "X.BBS", kOk, true, true, false, false, 0},
      {"a directory", [](const std::string& r) { fs::create_directory(r + "/X.BBS"); }, "X.BBS",
       kOk, true, false, false, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own directory and environment, since the cases reuse the name X.BBS.
    TempDir dir;
    TestEnv here(dir.path());
    c.make(dir.path());
    EntryInfo e;
    EXPECT_EQ(here.Inspect(c.path, &e), c.code);
    EXPECT_EQ(e.exists, c.exists);
    EXPECT_EQ(e.link, c.link);
    EXPECT_EQ(e.regular, c.regular);
    EXPECT_EQ(e.directory, c.directory);
    EXPECT_EQ(e.links, c.links);
    // An identity needs something at the end of the name, so a missing name and a link that leads
    // nowhere have none.
    EXPECT_EQ(e.id.known, c.regular || c.directory);
  }
}

TEST_F(Inspect, TheIdentityOfAnOpenFileIsThatOfEveryNameLeadingToIt) {
  WriteFile(root / "A", "a");
  WriteFile(root / "B", "b");
  fs::create_hard_link(root / "A", root / "HARD");
  fs::create_symlink("A", root / "SOFT");
  std::unique_ptr<File> f;
  ASSERT_EQ(env.Open("A", OpenMode::kReadOnly, &f), kOk);
  FileId id;
  ASSERT_EQ(f->Identity(&id), kOk);
  ASSERT_TRUE(id.known);
  for (const char* name : {"A", "a", "HARD", "SOFT"}) {
    EntryInfo e;
    ASSERT_EQ(env.Inspect(name, &e), kOk);
    EXPECT_EQ(e.id, id) << name;
  }
  EntryInfo other;
  ASSERT_EQ(env.Inspect("B", &other), kOk);
  EXPECT_FALSE(other.id == id);
}

TEST_F(Inspect, TheLockFileIsMadeOrOpenedButNeverThroughALink) {
  std::unique_ptr<File> f;
  // Made where it is missing, and found again in its spelling.
  ASSERT_EQ(env.Open("q.lck", OpenMode::kLock, &f), kOk);
  ASSERT_TRUE(fs::exists(root / "q.lck"));
  f.reset();
  WriteFile(root / "q.lck", "kept");
  ASSERT_EQ(env.Open("Q.LCK", OpenMode::kLock, &f), kOk);
  EXPECT_EQ(ReadFile(root / "q.lck"), "kept");  // never truncated
  // Where the file system tells case apart, Q.LCK must not have appeared beside q.lck; where it
  // does not, both spellings exist but must be one file.
  EXPECT_FALSE(fs::exists(root / "Q.LCK") && !fs::equivalent(root / "Q.LCK", root / "q.lck"));
  f.reset();
  // A link in its place is refused, and what it leads to is never made.
  fs::create_symlink("MADE", root / "L.LCK");
  // The target is missing, so an open that followed the link and created would make MADE.
  EXPECT_EQ(env.Open("L.LCK", OpenMode::kLock, &f), kAccessDenied);
  EXPECT_FALSE(fs::exists(root / "MADE"));
  fs::create_directory(root / "D.LCK");
  EXPECT_EQ(env.Open("D.LCK", OpenMode::kLock, &f), kAccessDenied);
}

TEST_F(Inspect, ALockFilesLockHoldsItsDirectoryEvenWhenTheNameIsDeleted) {
  std::unique_ptr<File> first, second;
  ASSERT_EQ(env.Open("Q.LCK", OpenMode::kLock, &first), kOk);
  ASSERT_EQ(first->Lock(), kOk);
  // Removing the name leaves first's file open and locked, and the next open makes a new file
  // under Q.LCK. A lock on the file alone would not meet the old one, so the refusal below has to
  // come from the directory.
  fs::remove(root / "Q.LCK");
  TestEnv other(root.path());
  ASSERT_EQ(other.Open("Q.LCK", OpenMode::kLock, &second), kOk);
  EXPECT_EQ(second->Lock(), kAccessDenied);
  ASSERT_EQ(first->Close(), kOk);
  // Closing first gives up its hold, and the handle refused before can take the lock without being
  // opened again.
  EXPECT_EQ(second->Lock(), kOk);
}

}  // namespace
}  // namespace quillet::testing
