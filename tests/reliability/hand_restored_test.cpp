// The real program killed in the middle of a pass, after which the sysop
// does not run it again but puts the backups back by hand (`mv USERS.BAK
// USERS.BBS`, both or one of them) and leaves the marker QUILLET.RUN where
// it is. A backup the marker calls complete is then gone; the live file in
// its place is the complete one. The next passes must keep every user.

#ifndef _WIN32

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "host/records.h"
#include "support/bbs_tree.h"
#include "support/board_pass.h"
#include "support/command.h"
#include "support/spawn.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

// 60,000 users: 61 MB, a pass long enough to be killed in its middle.
const std::vector<std::string> kMake = {"--users", "60000", "--seed", "9", "--eligible", "0.2"};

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

// A board made by bbsfile in `dir`, the program beside its QUILLET.INI.
class Board {
 public:
  explicit Board(const std::string& dir) : dir_(dir) {
    std::vector<std::string> argv = {QUILLET_BBSFILE, "make", dir};
    argv.insert(argv.end(), kMake.begin(), kMake.end());
    CommandResult made = RunCommand(argv);
    EXPECT_EQ(made.status, 0) << made.err;
    InstallProgram(QUILLET_BINARY, dir);
  }

  Process Start(const std::string& output) const { return Spawn(PassSpec(dir_, dir_, output)); }
  int Pass(const std::string& output) const { return WaitFor(Start(output)); }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  UserFiles Live() const { return {ReadFile(File("USERS.BBS")), ReadFile(File("USERSPB.BBS"))}; }

 private:
  std::string dir_;
};

// The names of the users of a user file, in their order.
std::vector<std::string> Names(const std::string& users) {
  std::vector<std::string> names;
  for (const UserRecord& r : Records<UserRecord>(users)) names.emplace_back(user::NameView(r));
  return names;
}

class HandRestored : public ::testing::TestWithParam<Restore> {
 protected:
  void SetUp() override {
    if (!CanRunCommands()) GTEST_SKIP() << "no way to start programs here";
  }
};

TEST_P(HandRestored, TheNextTwoPassesKeepEveryUser) {
  const Restore& c = GetParam();
  int day = Today();
  UserFiles clean;
  {
    TempDir r;
    Board reference(r / "pb");
    ASSERT_EQ(reference.Pass(r / "out"), 0) << ReadFile(r / "out");
    clean = reference.Live();
  }

  TempDir t;
  Board b(t / "pb");
  UserFiles made = b.Live();
  bool killed = false;
  for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
    Process pass = b.Start("");
    int code = 0;
    if (!WaitForProgress(pass, t / "pb", 8u << 20, &code)) {
      // Faster than the watch: the board as made again, and another try.
      ASSERT_EQ(code, 0);
      WriteFile(b.File("USERS.BBS"), made.users);
      WriteFile(b.File("USERSPB.BBS"), made.exts);
      continue;
    }
    Kill(pass);
    killed = WaitFor(pass) == kKilled;
  }
  ASSERT_TRUE(killed) << "no pass was slow enough to be killed";
  ASSERT_TRUE(FileExists(b.File("QUILLET.RUN"))) << "the kill left no marker";
  ASSERT_TRUE(ReadFile(b.File("USERS.BAK")) == made.users);
  ASSERT_TRUE(ReadFile(b.File("USERSPB.BAK")) == made.exts);

  // What the sysop does: the backups over the live names, the marker left.
  if (c.users) fs::rename(b.File("USERS.BAK"), b.File("USERS.BBS"));
  if (c.ext) fs::rename(b.File("USERSPB.BAK"), b.File("USERSPB.BBS"));

  for (int night = 1; night <= 2; ++night) {
    SCOPED_TRACE("pass " + std::to_string(night));
    std::string out = t / ("out" + std::to_string(night));
    EXPECT_EQ(b.Pass(out), 0) << ReadFile(out);
    UserFiles live = b.Live();
    EXPECT_EQ(live.users.size(), made.users.size());
    EXPECT_TRUE(Names(live.users) == Names(made.users)) << "not every user of the board is there";
    EXPECT_EQ(live.exts.size(), made.exts.size());
    if (Today() != day) GTEST_SKIP() << "the date changed during the test";
    EXPECT_TRUE(live == clean) << "not the user files of a clean pass";
    EXPECT_FALSE(FileExists(b.File("QUILLET.RUN")));
  }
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
