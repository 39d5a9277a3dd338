// Where bbsfile preview makes its scratch directory, and what its clean-up
// of the scratch that killed previews left may touch: only a parent that no
// other account can change is used, another account's directory is never
// removed, and a link in an abandoned directory goes without its target.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/preview_rig.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kSelf = -1;  // the account that runs the test
constexpr uid_t kOther = 65534;

class PreviewScratch : public CommandTest {};

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

TEST_F(PreviewScratch, ParentOthersCouldChangeIsRefused) {
  struct Case {
    const char* name;
    mode_t mode;
    int owner;  // kSelf, or the owner's uid
    bool used;
  };
  const Case cases[] = {
      {"writable by all, no sticky bit", 0777, kSelf, false},
      {"writable by its group", 0770, kSelf, false},
      {"another account's, closed to others", 0700, static_cast<int>(kOther), false},
      {"sticky, but another account's", 01777, static_cast<int>(kOther), false},
      {"this account's own, closed to others", 0700, kSelf, true},
      {"this account's own, others may only read", 0755, kSelf, true},
      {"sticky, this account's own", 01777, kSelf, true},
      {"sticky, root's (as /var/tmp)", 01777, 0, true},
  };
  MadeBoard b({"--users", "20", "--seed", "71"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only root gives a directory to an owner of the test's choice.
    bool chowned = c.owner != kSelf;
    if (chowned && geteuid() != 0) {
      std::printf("skipped without root: %s\n", c.name);
      continue;
    }
    TempDir t;
    const std::string parent = t / "parent";
    fs::create_directories(parent);
    if (chowned) {
      ASSERT_EQ(chown(parent.c_str(), static_cast<uid_t>(c.owner), 0), 0);
    }
    ASSERT_EQ(chmod(parent.c_str(), c.mode), 0);
    CommandResult r = RunPreview(b, {"--scratch", parent, "--summary"});
    if (c.used) {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
    } else {
      EXPECT_EQ(r.status, 3) << r.out << r.err;
      EXPECT_NE(r.err.find(parent + " is open to other accounts"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("--scratch"), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(fs::is_empty(parent)) << NamesIn(parent).size();
  }
}

// Another account's directories among a parent's are left as they are,
// even where a preview of this account's would remove its own.
TEST_F(PreviewScratch, AbandonedScratchOfAnotherAccountIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a directory to another account needs root";
  struct Case {
    const char* name;
    const char* dir;
    bool lockFile;
  };
  const Case cases[] = {
      {"its lock free", "bbsfile-preview-0th3r1", true},
      {"no lock file, unchanged for an hour", "bbsfile-preview-0th3r2", false},
  };
  MadeBoard b({"--users", "20", "--seed", "72"});
  TempDir parent;
  for (const Case& c : cases) {
    const std::string dir = parent / c.dir;
    WriteFile(dir + "/F1.TMP", "another account's");
    if (c.lockFile) WriteFile(dir + "/PREVIEW.LCK", "");
    for (const auto& e : fs::directory_iterator(dir)) {
      ASSERT_EQ(chown(e.path().c_str(), kOther, kOther), 0);
    }
    ASSERT_EQ(chown(dir.c_str(), kOther, kOther), 0);
    fs::last_write_time(dir, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  CommandResult r = RunPreview(b, {"--scratch", parent.path(), "--summary"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadFile(parent / c.dir + "/F1.TMP"), "another account's");
    EXPECT_EQ(fs::exists(parent / c.dir + "/PREVIEW.LCK"), c.lockFile);
  }
}

// What an abandoned scratch directory of this account's holds goes with it,
// links by their own names: what they lead to is untouched. A link that
// bears a scratch directory's name is no preview's and stays.
TEST_F(PreviewScratch, LinksInAbandonedScratchGoWithoutTheirTargets) {
  struct Case {
    const char* name;
    // Plants in `dead` (an abandoned scratch directory) or `parent` what
    // leads into `target`, a directory of files of its own.
    std::function<void(const std::string& parent, const std::string& dead,
                       const std::string& target)>
        plant;
    bool deadGoes;
  };
  const Case cases[] = {
      {"a link to a file",
       [](const std::string&, const std::string& dead, const std::string& target) {
         fs::create_symlink(target + "/keep.txt", dead + "/F1.TMP");
       },
       true},
      {"a link to a directory",
       [](const std::string&, const std::string& dead, const std::string& target) {
         fs::create_symlink(target, dead + "/F2.TMP");
       },
       true},
      {"a link in a directory of its own",
       [](const std::string&, const std::string& dead, const std::string& target) {
         WriteFile(dead + "/SUB/F3.TMP", "copies");
         fs::create_symlink(target, dead + "/SUB/F4.TMP");
         fs::create_symlink(target + "/keep.txt", dead + "/SUB/F5.TMP");
       },
       true},
      {"a link named as a scratch directory",
       [](const std::string&, const std::string& dead, const std::string& target) {
         fs::remove_all(dead);
         WriteFile(target + "/PREVIEW.LCK", "");
         fs::create_symlink(target, dead);
       },
       false},
  };
  MadeBoard b({"--users", "20", "--seed", "73"});
  TempDir parent, targets;
  std::vector<DirPicture> before;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string target = targets / std::to_string(i);
    const std::string dead = parent / ("bbsfile-preview-dead0" + std::to_string(i));
    WriteFile(target + "/keep.txt", "not the preview's");
    WriteFile(target + "/inner/keep.txt", "not the preview's either");
    WriteFile(dead + "/PREVIEW.LCK", "");
    cases[i].plant(parent.path(), dead, target);
    before.push_back(Picture(target));
  }
  CommandResult r = RunPreview(b, {"--scratch", parent.path(), "--summary"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string target = targets / std::to_string(i);
    const std::string dead = parent / ("bbsfile-preview-dead0" + std::to_string(i));
    EXPECT_EQ(fs::exists(fs::symlink_status(dead)), !cases[i].deadGoes);
    EXPECT_EQ(Picture(target), before[i]) << Changes(before[i], Picture(target));
  }
}

}  // namespace
}  // namespace quillet::testing
