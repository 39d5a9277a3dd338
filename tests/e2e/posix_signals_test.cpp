// The real program sent the signals that would end a process on the spot,
// in the middle of a pass: an ssh session that drops (SIGHUP), a quit from
// the keyboard (SIGQUIT), a script's SIGUSR1, Ctrl-C pressed twice or held
// down, a burst of SIGTERMs, and a file-size limit (`ulimit -f`, SIGXFSZ).
// Each ends through the end path: its exit code, the whole report with both
// Undone: lines on the console and in the log, and the board byte for byte
// as it was.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/undone_report.h"
#include "support/board_pass.h"
#include "support/command.h"
#include "support/spawn.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

// A board made by bbsfile, large enough for a pass to be caught in the
// middle, its log beside it; Restore puts it back as made.
class SignalBoard {
 public:
  SignalBoard() {
    CommandResult made = RunCommand({QUILLET_BBSFILE, "make", dir_, "--users", "60000", "--seed",
                                     "3", "--eligible", "0.2", "--logpath", log_});
    EXPECT_EQ(made.status, 0) << made.err;
    InstallProgram(QUILLET_BINARY, dir_);
    users_ = ReadFile(dir_ + "/USERS.BBS");
    exts_ = ReadFile(dir_ + "/USERSPB.BBS");
  }

  SpawnSpec Pass() const { return PassSpec(dir_, dir_, console_); }
  const std::string& dir() const { return dir_; }
  std::string Log() const { return ReadFile(log_); }
  std::string Console() const { return ReadFile(console_); }
  uint64_t UsersSize() const { return users_.size(); }

  // The live files as made, and nothing a pass leaves behind.
  bool AsMade() const {
    for (const char* name : {"USERS.BAK", "USERSPB.BAK", "QUILLET.RUN"}) {
      if (FileExists(dir_ + "/" + name)) return false;
    }
    return ReadFile(dir_ + "/USERS.BBS") == users_ && ReadFile(dir_ + "/USERSPB.BBS") == exts_;
  }

  // After a pass that ended by itself.
  void Restore() const {
    for (const char* name : {"USERS.BAK", "USERSPB.BAK", "QUILLET.RUN"}) {
      fs::remove(dir_ + "/" + name);
    }
    WriteFile(dir_ + "/USERS.BBS", users_);
    WriteFile(dir_ + "/USERSPB.BBS", exts_);
  }

 private:
  TempDir t_;
  std::string dir_ = t_ / "pb";
  std::string log_ = t_ / "Q.LOG";
  std::string console_ = t_ / "out";
  std::string users_, exts_;
};

struct SignalCase {
  const char* name;
  std::vector<int> signals;  // sent one after the other
  int gapMicros;             // between two of them
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class Signals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Signals, EndThePassThroughItsReportAndUndo) {
  const SignalCase& c = GetParam();
  SignalBoard b;
  bool sent = false;
  for (int attempt = 0; attempt < 5 && !sent; ++attempt) {
    Process pid = Spawn(b.Pass());
    int code = 0;
    if (!WaitForProgress(pid, b.dir(), 8u << 20, &code)) {
      // The pass was faster than the watch: try again on the board as made.
      ASSERT_EQ(code, 0) << b.Console();
      b.Restore();
      continue;
    }
    for (size_t i = 0; i < c.signals.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::microseconds(c.gapMicros));
      kill(pid, c.signals[i]);
    }
    EXPECT_EQ(WaitFor(pid), 255);
    sent = true;
  }
  ASSERT_TRUE(sent) << "no pass was slow enough to be sent the signal";
  std::vector<std::string> log = Tail(LastRun(b.Log()), 5);
  ASSERT_EQ(log.size(), 5u) << b.Log();
  // A break has no text; the last message is the pass's last before it.
  std::vector<std::string> want = UndoneReport("", log[1].substr(24));
  EXPECT_EQ(log, want);
  ExpectConsoleEnds(b.Console(), want);
  EXPECT_TRUE(b.AsMade());
}

std::vector<int> Times(int n, int sig) {
  return std::vector<int>(static_cast<size_t>(n), sig);
}

INSTANTIATE_TEST_SUITE_P(
    , Signals,
    ::testing::Values(SignalCase{"Hangup", {SIGHUP}, 0}, SignalCase{"Quit", {SIGQUIT}, 0},
                      SignalCase{"User1", {SIGUSR1}, 0},
                      SignalCase{"TwoInterruptsTwoMsApart", Times(2, SIGINT), 2000},
                      SignalCase{"BurstOfInterrupts", Times(40, SIGINT), 100},
                      SignalCase{"BurstOfTerms", Times(40, SIGTERM), 50}),
    [](const ::testing::TestParamInfo<SignalCase>& row) { return std::string(row.param.name); });

// A write past the file-size limit fails (SIGXFSZ is ignored) as on a full
// disk: 101, and the pass is undone.
TEST(FileSizeLimit, EndsThePassWith101AndItsUndo) {
  SignalBoard b;
  SpawnSpec s = b.Pass();
  // Past half of the new USERS.BBS, not on a record's edge or a buffer's.
  s.fileSizeLimit = static_cast<long long>(b.UsersSize() / 2 + 777);
  EXPECT_EQ(WaitFor(Spawn(s)), 101) << b.Console();
  std::vector<std::string> log = Tail(LastRun(b.Log()), 5);
  ASSERT_EQ(log.size(), 5u) << b.Log();
  std::vector<std::string> want = UndoneReport("101: Disk write error", log[1].substr(24));
  EXPECT_EQ(log, want);
  ExpectConsoleEnds(b.Console(), want);
  EXPECT_TRUE(b.AsMade());
}

}  // namespace
}  // namespace quillet::testing
