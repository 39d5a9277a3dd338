// The real program killed once its new user files were in place and the old
// ones had become the backups, before it removed its commit record
// QUILLET.RUN. The sysop then does not run it again but puts the backups
// back by hand (`mv USERS.BAK USERS.BBS`, both or one of them) and leaves
// the record where it is. The live file put back is then not the one the
// record names, and a file the sysop left may be the new one. The next two
// passes must keep every user and give the user files of one clean pass:
// no user validated in one file and not in the other, or validated twice.

#ifndef _WIN32

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "host/records.h"
#include "live_files.h"
#include "real_board.h"
#include "support/bbs_tree.h"
#include "support/board_pass.h"
#include "support/spawn.h"
#include "support/test_env.h"
#include "traced_pass.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

// The test holds the pass at each of its system calls, a dozen for each user
// it validates: a board of a few thousand users.
const std::vector<std::string> kMake = {"--users", "3000", "--seed", "9", "--eligible", "0.2"};

struct Restore {
  const char* name;
  bool users;  // USERS.BAK renamed to USERS.BBS
  bool ext;    // USERSPB.BAK renamed to USERSPB.BBS
};

void PrintTo(const Restore& c, std::ostream* os) {
  *os << c.name;
}

struct UserFiles {
  std::string users;
  std::string exts;
  bool operator==(const UserFiles&) const = default;
};

[[maybe_unused]] UserFiles LiveIn(const std::string& dir) {
  return {ReadFile(dir + "/USERS.BBS"), ReadFile(dir + "/USERSPB.BBS")};
}

// The names of the users of a user file, in their order.
[[maybe_unused]] std::vector<std::string> Names(const std::string& users) {
  std::vector<std::string> names;
  for (const UserRecord& r : Records<UserRecord>(users)) names.emplace_back(user::NameView(r));
  return names;
}

class HandRestored : public ::testing::TestWithParam<Restore> {
 protected:
  void SetUp() override {
    std::string missing = RealProgramMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
#ifndef __linux__
    GTEST_SKIP() << "holding the program at a moment of its pass needs ptrace(2) of Linux";
#endif
  }
};

TEST_P(HandRestored, TheNextTwoPassesKeepEveryUser) {
#ifdef __linux__
  const Restore& c = GetParam();
  int day = Today();
  UserFiles clean;
  {
    TempDir r;
    ASSERT_EQ(MakeBoardIn(r / "pb", kMake), "");
    InstallProgram(QUILLET_BINARY, r / "pb");
    ASSERT_EQ(PassOn(r / "pb", r / "out"), 0) << ReadFile(r / "out");
    clean = LiveIn(r / "pb");
  }

  TempDir t;
  const std::string dir = t / "pb";
  ASSERT_EQ(MakeBoardIn(dir, kMake), "");
  InstallProgram(QUILLET_BINARY, dir);
  UserFiles made = LiveIn(dir);
  auto there = [&](const char* name) { return fs::exists(dir + "/" + name); };
  {
    // Killed at the first moment both backups are made while the record is
    // still there.
    TracedPass pass(PassSpec(dir, dir, t / "killed"));
    if (pass.refused()) GTEST_SKIP() << "this system lets the test trace no program";
    ASSERT_TRUE(pass.started()) << "the program could not be started";
    int code = 0;
    ASSERT_TRUE(pass.RunUntil(
        [&] {
          return there("QUILLET.RUN") && there("USERS.BAK") && there("USERSPB.BAK") &&
                 !there("USERS.QBK") && !there("USERSPB.QBK");
        },
        &code))
        << "the pass ended with " << code
        << " before it made its backups: " << ReadFile(t / "killed");
    ASSERT_EQ(pass.Kill(), kKilled);
  }
  ASSERT_TRUE(LiveIn(dir) == clean) << "the new files are not in place";
  ASSERT_TRUE(ReadFile(dir + "/USERS.BAK") == made.users);
  ASSERT_TRUE(ReadFile(dir + "/USERSPB.BAK") == made.exts);
  ASSERT_EQ(OwnFilesIn(dir), std::vector<std::string>{"QUILLET.RUN"});

  // What the sysop does: the backups over the live names, the record left.
  if (c.users) fs::rename(dir + "/USERS.BAK", dir + "/USERS.BBS");
  if (c.ext) fs::rename(dir + "/USERSPB.BAK", dir + "/USERSPB.BBS");

  for (int night = 1; night <= 2; ++night) {
    SCOPED_TRACE("pass " + std::to_string(night));
    std::string out = t / ("out" + std::to_string(night));
    EXPECT_EQ(PassOn(dir, out), 0) << ReadFile(out);
    UserFiles live = LiveIn(dir);
    EXPECT_EQ(live.users.size(), made.users.size());
    EXPECT_TRUE(Names(live.users) == Names(made.users)) << "not every user of the board is there";
    EXPECT_EQ(live.exts.size(), made.exts.size());
    if (Today() != day) GTEST_SKIP() << "the date changed during the test";
    EXPECT_TRUE(live.users == clean.users) << "USERS.BBS is not that of a clean pass";
    EXPECT_TRUE(live.exts == clean.exts) << "USERSPB.BBS is not that of a clean pass";
    EXPECT_EQ(OwnFilesIn(dir), std::vector<std::string>{});
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(, HandRestored,
                         ::testing::Values(Restore{"BothBackups", true, true},
                                           Restore{"UsersBackupAlone", true, false},
                                           Restore{"ExtendedBackupAlone", false, true}),
                         [](const ::testing::TestParamInfo<Restore>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace quillet::testing

#endif  // _WIN32
