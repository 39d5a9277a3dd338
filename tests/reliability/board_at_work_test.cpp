// Stories of the real program on a board that goes on working around it,
// each pass held at an exact moment by the test (ptrace(2), Linux only):
// - a pass killed once both its new user files were whole and on the disk
//   but before it had finished putting them in place, then a day of the
//   board (a caller registers, appended to the live files), then the next
//   `quillet V`: it ends with 0, the caller is in the result, and the result
//   is one pass over what the board then held;
// - a caller appended to USERS.BBS while the pass reads it: the pass puts
//   nothing in place and says why, the board keeps its files as it left
//   them, and the next pass validates the caller.

#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "host/records.h"
#include "live_files.h"
#include "real_board.h"
#include "support/board_pass.h"
#include "support/spawn.h"
#include "support/test_env.h"
#include "traced_pass.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

// The test holds the pass at each of its system calls, a dozen for each user
// it validates: a board of a few thousand users, its log at the level of
// the files opened.
const std::vector<std::string> kMake = {"--users",    "3000", "--seed",     "23",
                                        "--eligible", "0.2",  "--loglevel", "4"};

bool There(const std::string& dir, std::string_view name) {
  return fs::exists(dir + "/" + std::string(name));
}

// Moments of a pass, named by what its user directory holds, from the
// commit record's creation to its removal.
bool RecordBegun(const std::string& dir) {
  std::error_code ec;
  return There(dir, kMarkerName) && fs::file_size(dir + "/QUILLET.RUN", ec) == 0 && !ec;
}
bool RecordWhole(const std::string& dir) {
  return ReadFile(dir + "/QUILLET.RUN").ends_with("\r\nCOMMIT\r\n") &&
         There(dir, kUsersFile.fresh) && There(dir, kExtFile.fresh);
}
bool UsersInPlace(const std::string& dir) {
  return There(dir, kMarkerName) && !There(dir, kUsersFile.fresh) && There(dir, kExtFile.fresh);
}
bool BothInPlace(const std::string& dir) {
  return There(dir, kMarkerName) && !There(dir, kUsersFile.fresh) && !There(dir, kExtFile.fresh) &&
         There(dir, kUsersFile.keep) && There(dir, kExtFile.keep);
}
bool UsersBackupMade(const std::string& dir) {
  return There(dir, kMarkerName) && !There(dir, kUsersFile.fresh) && !There(dir, kExtFile.fresh) &&
         !There(dir, kUsersFile.keep) && There(dir, kExtFile.keep);
}
bool BothBackupsMade(const std::string& dir) {
  return There(dir, kMarkerName) && !There(dir, kUsersFile.fresh) && !There(dir, kExtFile.fresh) &&
         !There(dir, kUsersFile.keep) && !There(dir, kExtFile.keep);
}

// Whether the console shows the log line `text` of `mark` ("! 03 Jan
// 20:59:47 QLET <text>").
[[maybe_unused]] ::testing::AssertionResult OnConsole(const std::string& console, char mark,
                                                      const std::string& text) {
  size_t from = 0;
  while (from < console.size()) {
    size_t end = console.find('\n', from);
    if (end == std::string::npos) end = console.size();
    std::string_view row(console.data() + from, end - from);
    if (row.size() > 2 && row[0] == mark && row[1] == ' ' && row.ends_with(" " + text)) {
      return ::testing::AssertionSuccess();
    }
    from = end + 1;
  }
  return ::testing::AssertionFailure()
         << "no line \"" << mark << " ... " << text << "\" on the console:\n"
         << console.substr(console.size() > 800 ? console.size() - 800 : 0);
}

struct Killed {
  const char* name;
  bool (*at)(const std::string& dir);  // killed at the first stop where this holds
  bool usersNew;                       // the live files the kill leaves
  bool extNew;
  // What the next pass says of the killed one, after the day of the board.
  std::vector<std::string> said;
};

void PrintTo(const Killed& c, std::ostream* os) {
  *os << c.name;
}

const Killed kKillMoments[] = {
    // A record cut short was never acted on: what the pass left goes.
    {"RecordBegun", RecordBegun, false, false, {"+ Removed the new files of an unfinished pass"}},
    // The board changed both live files since: both stay the board's.
    {"RecordWhole",
     RecordWhole,
     false,
     false,
     {"! USERS.BBS changed since the last pass: kept",
      "! USERSPB.BBS changed since the last pass: kept"}},
    // USERS.BBS was in place already; the board changed USERSPB.BBS since.
    {"UsersInPlace",
     UsersInPlace,
     true,
     false,
     {"! USERSPB.BBS changed since the last pass: kept"}},
    {"BothInPlace", BothInPlace, true, true, {}},
    {"UsersBackupMade", UsersBackupMade, true, true, {}},
    {"BothBackupsMade", BothBackupsMade, true, true, {}},
};

class RealBoardAtWork : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!RealProgramMissing().empty()) return;
    root_ = new TempDir;
    refs_ = new CallerRefs;
    std::vector<std::string> args = kMake;
    args.insert(args.end(), {"--logpath", root_->path() + "/old/Q.LOG"});
    made_ = MakeCallerRefs(root_->path(), args, DayCaller(), refs_);
  }
  static void TearDownTestSuite() {
    delete refs_;
    delete root_;
    refs_ = nullptr;
    root_ = nullptr;
  }
  void SetUp() override {
    std::string missing = RealProgramMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
#ifndef __linux__
    GTEST_SKIP() << "holding the program at a moment of its pass needs ptrace(2) of Linux";
#endif
    ASSERT_EQ(made_, "");
    day_ = Today();
  }

  // The caller of the day, the same in every story and in the references.
  static Caller DayCaller() {
    return MakeCaller("Evening Caller", 424242);
  }

  static inline TempDir* root_ = nullptr;
  static inline CallerRefs* refs_ = nullptr;
  static inline std::string made_;
  int day_ = 0;
};

class KilledInTheCommit : public RealBoardAtWork, public ::testing::WithParamInterface<Killed> {};

TEST_P(KilledInTheCommit, ThenADayOfTheBoardThenTheNextPass) {
#ifdef __linux__
  const Killed& c = GetParam();
  const CallerRefs& refs = *refs_;
  TempDir t;
  const std::string dir = t / "pb";
  CopyBoard(refs.old, dir);
  {
    TracedPass pass(PassSpec(dir, dir, t / "killed.txt"));
    if (pass.refused()) GTEST_SKIP() << "this system lets the test trace no program";
    ASSERT_TRUE(pass.started()) << "the program could not be started";
    int code = 0;
    ASSERT_TRUE(pass.RunUntil([&] { return c.at(dir); }, &code))
        << "the pass ended with " << code << " first: " << ReadFile(t / "killed.txt");
    ASSERT_EQ(pass.Kill(), kKilled);
  }
  const std::string users = (c.usersNew ? refs.fresh : refs.old) + "/USERS.BBS";
  const std::string exts = (c.extNew ? refs.fresh : refs.old) + "/USERSPB.BBS";
  ASSERT_TRUE(FileIs(dir + "/USERS.BBS", users))
      << "USERS.BBS is not the " << (c.usersNew ? "new" : "old") << " file";
  ASSERT_TRUE(FileIs(dir + "/USERSPB.BBS", exts))
      << "USERSPB.BBS is not the " << (c.extNew ? "new" : "old") << " file";

  // The day of the board: a caller registers.
  ASSERT_TRUE(Register(dir, DayCaller()));

  EXPECT_EQ(PassOn(dir, t / "next.txt"), 0) << ReadFile(t / "next.txt");
  if (Today() != day_) GTEST_SKIP() << "the date changed during the test";
  // One pass over what the board held: the caller validated in it, the
  // files it read the backups, nothing of the killed pass left.
  const std::string& want = refs.after[c.usersNew][c.extNew];
  EXPECT_TRUE(FileIs(dir + "/USERS.BBS", want + "/USERS.BBS"));
  EXPECT_TRUE(FileIs(dir + "/USERSPB.BBS", want + "/USERSPB.BBS"));
  EXPECT_TRUE(FileIs(dir + "/USERS.BAK", users, DayCaller().user));
  EXPECT_TRUE(FileIs(dir + "/USERSPB.BAK", exts, DayCaller().ext));
  std::vector<UserRecord> last =
      Records<UserRecord>(LastBytes(dir + "/USERS.BBS", kUserRecordSize));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(user::NameView(last[0]), DayCaller().name);
  EXPECT_NE(user::Level(last[0]), 5) << "the caller is not validated";
  EXPECT_EQ(OwnFilesIn(dir), std::vector<std::string>{});
  EXPECT_EQ(AboutTheLastPassIn(LastRunOf(ReadFile(dir + "/Q.LOG"))), c.said);
#endif
}

INSTANTIATE_TEST_SUITE_P(, KilledInTheCommit, ::testing::ValuesIn(kKillMoments),
                         [](const ::testing::TestParamInfo<Killed>& row) {
                           return std::string(row.param.name);
                         });

TEST_F(RealBoardAtWork, ACallerAppendedWhileThePassReadsIsKeptAndValidatedNext) {
#ifdef __linux__
  const CallerRefs& refs = *refs_;
  const Caller late = MakeCaller("Late Caller", 5150);
  TempDir t;
  const std::string dir = t / "pb";
  CopyBoard(refs.old, dir);
  // What a pass on the board with the caller gives.
  const std::string want = t / "want";
  CopyBoard(refs.old, want);
  ASSERT_TRUE(AppendTo(want + "/USERS.BBS", late.user));
  ASSERT_EQ(PassOn(want), 0);

  const std::string console = t / "console.txt";
  {
    // Held once the pass has begun to write its new USERS.BBS, while it
    // reads the live one: the caller registers then.
    TracedPass pass(PassSpec(dir, dir, console));
    if (pass.refused()) GTEST_SKIP() << "this system lets the test trace no program";
    ASSERT_TRUE(pass.started()) << "the program could not be started";
    int code = 0;
    std::error_code ec;
    ASSERT_TRUE(pass.RunUntil(
        [&] {
          auto size = fs::file_size(dir + "/USERS.QNW", ec);
          return !ec && size > 0 && !There(dir, kMarkerName);
        },
        &code))
        << "the pass ended with " << code << " first: " << ReadFile(console);
    ASSERT_TRUE(AppendTo(dir + "/USERS.BBS", late.user));
    EXPECT_EQ(pass.Finish(), 5) << ReadFile(console);
  }
  // The reason first among the lines of level 0, then the failure's
  // report, then the undo, in the log and on the console.
  const std::string line = "USERS.BBS changed during the pass: not replaced";
  std::vector<std::string> run = LastRunOf(ReadFile(dir + "/Q.LOG"));
  std::vector<std::string> errors = WithMark(run, '!');
  ASSERT_GE(errors.size(), 2u);
  EXPECT_EQ(errors[0], line);
  EXPECT_EQ(errors[1], "Fatal Error: #5: File access denied");
  EXPECT_EQ(
      WithMark(run, '+'),
      (std::vector<std::string>{"Begin, Quillet v1.00", "Running Validator",
                                "Undone: USERS.BBS and USERSPB.BBS are as they were", "End.  "}));
  EXPECT_TRUE(OnConsole(ReadFile(console), '!', line));
  EXPECT_TRUE(
      OnConsole(ReadFile(console), '+', "Undone: USERS.BBS and USERSPB.BBS are as they were"));
  // The board's files as the board left them, nothing of the pass's.
  EXPECT_TRUE(FileIs(dir + "/USERS.BBS", refs.old + "/USERS.BBS", late.user));
  EXPECT_TRUE(FileIs(dir + "/USERSPB.BBS", refs.old + "/USERSPB.BBS"));
  EXPECT_EQ(OwnFilesIn(dir), std::vector<std::string>{});
  EXPECT_FALSE(There(dir, kUsersFile.backup));
  EXPECT_FALSE(There(dir, kExtFile.backup));

  EXPECT_EQ(PassOn(dir, t / "next.txt"), 0) << ReadFile(t / "next.txt");
  if (Today() != day_) GTEST_SKIP() << "the date changed during the test";
  EXPECT_TRUE(FileIs(dir + "/USERS.BBS", want + "/USERS.BBS"));
  EXPECT_TRUE(FileIs(dir + "/USERSPB.BBS", want + "/USERSPB.BBS"));
  std::vector<UserRecord> last =
      Records<UserRecord>(LastBytes(dir + "/USERS.BBS", kUserRecordSize));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(user::NameView(last[0]), late.name);
  EXPECT_NE(user::Level(last[0]), 5) << "the caller is not validated";
#endif
}

}  // namespace
}  // namespace quillet::testing

#endif  // _WIN32
