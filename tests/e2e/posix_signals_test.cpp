// The real program sent signals in the middle of a pass. Every signal from
// outside whose default would end the process on the spot (an ssh session
// that drops, a quit from the keyboard, a script's SIGUSR1, a timer, a power
// daemon's SIGPWR, a real-time signal, Ctrl-C pressed twice or held down, a
// burst of SIGTERMs) and a file-size limit (`ulimit -f`, SIGXFSZ) end it
// through the end path: its exit code, the whole report with the undo's
// line on the console and in the log, and the board byte for byte as it
// was, none of the pass's own files left. What cannot be caught (SIGKILL)
// or is left to its default (the signals of a fault in the process) ends
// the process unreported, and the live user files are whole all the same;
// the next pass then ends as a clean one.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pass_files.h"
#include "e2e/undone_report.h"
#include "support/board.h"
#include "support/board_pass.h"
#include "support/command.h"
#include "support/journal_effect.h"
#include "support/spawn.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

// A board made by bbsfile, large enough for a pass to be caught in the
// middle, its log beside it.
class SignalBoard {
 public:
  explicit SignalBoard(int users = 60000)
      : board_(BoardRecipe().Users(users).Seed(3).Eligible("0.2").LogPath(log_).NoOriginals()),
        dir_(board_.dir) {}

  SpawnSpec Pass() const {
    SpawnSpec s = board_.Pass(console_);
    s.environment.insert(s.environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    return s;
  }
  // Added to the pass's environment.
  std::vector<std::string> extraEnvironment;
  const std::string& dir() const { return dir_; }
  std::string Log() const { return ReadFile(log_); }
  std::string Console() const { return ReadFile(console_); }
  std::string File(const std::string& name) const { return ReadFile(dir_ + "/" + name); }
  // The user directory now, but for the program's link.
  DirState State() const { return DirState(dir_, {"quillet"}); }
  // As made, with no journal: the entry of the pass that ran to its end
  // goes too, as its files are put back.
  void PutBackAsFound() const {
    board_.PutBackAsFound();
    fs::remove(dir_ + "/QUILLET.JNL");
  }

 private:
  // The log and the console beside the board, not in it.
  TempDir t_;
  std::string log_ = t_ / "Q.LOG";
  std::string console_ = t_ / "out";
  MadeBoard board_;
  std::string dir_;
};

// Starts passes on the board until one is caught while it writes its new
// files (`bytes` of the new USERS.BBS written), and gives it to `send`
// while it runs; the state of the board before that pass is in `*before`.
// False when every pass was faster than the watch.
template <typename Send>
bool CatchAPass(const SignalBoard& b, uint64_t bytes, std::optional<DirState>* before, Send send) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    before->emplace(b.State());
    Process pid = Spawn(b.Pass());
    int code = 0;
    if (!WaitForNewFile(pid, b.dir(), bytes, &code)) {
      // The pass was faster than the watch: try again on the board as made.
      EXPECT_EQ(code, 0) << b.Console();
      b.PutBackAsFound();
      continue;
    }
    send(pid);
    return true;
  }
  return false;
}

struct SignalCase {
  std::string name;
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
  std::optional<DirState> before;
  bool sent = CatchAPass(b, 8u << 20, &before, [&](Process pid) {
    for (size_t i = 0; i < c.signals.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::microseconds(c.gapMicros));
      kill(pid, c.signals[i]);
    }
    EXPECT_EQ(WaitFor(pid), 255);
  });
  ASSERT_TRUE(sent) << "no pass was slow enough to be sent the signal";
  std::vector<std::string> run = LastRun(b.Log());
  std::vector<std::string> log = ReportTail(run);
  ASSERT_EQ(log.size(), 4u) << b.Log();
  // A break has no text; the last message is the pass's last before it.
  std::vector<std::string> want = UndoneReport("", QuotedLast(log, 0));
  EXPECT_EQ(log, want);
  ExpectQuotesTheLastStep(run);
  ExpectConsoleEnds(b.Console(), want);
  EXPECT_EQ(before->Changes(), std::vector<std::string>{});
}

std::vector<int> Times(int n, int sig) {
  return std::vector<int>(static_cast<size_t>(n), sig);
}

// Each signal alone, then the repeats and bursts that must not cut the
// report or the undo short. The real-time signals' numbers are known only
// when the program runs: the first, one inside and the last stand for them.
std::vector<SignalCase> SignalCases() {
  std::vector<SignalCase> cases = {
      {"Interrupt", {SIGINT}, 0},       {"Terminate", {SIGTERM}, 0},
      {"Hangup", {SIGHUP}, 0},          {"Quit", {SIGQUIT}, 0},
      {"Alarm", {SIGALRM}, 0},          {"CpuTimeLimit", {SIGXCPU}, 0},
      {"User1", {SIGUSR1}, 0},          {"User2", {SIGUSR2}, 0},
      {"ProfilingTimer", {SIGPROF}, 0}, {"VirtualTimer", {SIGVTALRM}, 0},
  };
#ifdef SIGPWR
  cases.push_back({"PowerFailure", {SIGPWR}, 0});
#endif
#ifdef SIGIO
  cases.push_back({"InputOutput", {SIGIO}, 0});
#endif
#ifdef SIGSTKFLT
  cases.push_back({"StackFault", {SIGSTKFLT}, 0});
#endif
#ifdef SIGRTMIN
  cases.push_back({"RealTimeFirst", {SIGRTMIN}, 0});
  cases.push_back({"RealTimeFifth", {SIGRTMIN + 5}, 0});
  cases.push_back({"RealTimeLast", {SIGRTMAX}, 0});
#endif
  cases.push_back({"TwoInterruptsTwoMsApart", Times(2, SIGINT), 2000});
  cases.push_back({"BurstOfInterrupts", Times(40, SIGINT), 100});
  cases.push_back({"BurstOfTerms", Times(40, SIGTERM), 50});
  std::vector<int> mixed;
  for (int i = 0; i < 8; ++i) {
    for (int sig : {SIGHUP, SIGTERM, SIGUSR1, SIGALRM, SIGINT}) mixed.push_back(sig);
  }
  cases.push_back({"BurstOfDifferentSignals", mixed, 50});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(, Signals, ::testing::ValuesIn(SignalCases()),
                         [](const ::testing::TestParamInfo<SignalCase>& row) {
                           return row.param.name;
                         });

// A write past the file-size limit fails (SIGXFSZ is ignored) as on a full
// disk: 101, and the pass is undone.
TEST(FileSizeLimit, EndsThePassWith101AndItsUndo) {
  SignalBoard b;
  DirState before = b.State();
  SpawnSpec s = b.Pass();
  // Past half of the new USERS.BBS, not on a record's edge or a buffer's.
  s.fileSizeLimit = static_cast<long long>(before.Bytes("USERS.BBS").size() / 2 + 777);
  EXPECT_EQ(WaitFor(Spawn(s)), 101) << b.Console();
  std::vector<std::string> run = LastRun(b.Log());
  std::vector<std::string> log = ReportTail(run);
  ASSERT_EQ(log.size(), 4u) << b.Log();
  std::vector<std::string> want = UndoneReport("101: Disk write error", QuotedLast(log, 0));
  EXPECT_EQ(log, want);
  ExpectQuotesTheLastStep(run);
  ExpectConsoleEnds(b.Console(), want);
  EXPECT_EQ(before.Changes(), std::vector<std::string>{});
}

// The console of a pass that ended well after another ended unreported:
// whatever it finished or cleared, it says no error and ends.
void ExpectACleanRun(const std::string& console) {
  std::vector<std::string> lines = ConsoleTail(console, 1000);
  ASSERT_FALSE(lines.empty()) << console;
  EXPECT_EQ(lines.back(), "+ End.") << console;
  for (const std::string& line : lines) EXPECT_NE(line[0], '!') << line;
}

struct UserFiles {
  std::string users, exts;
  std::string journal = {};  // what it holds in effect (JournalEffect)
};

// The files a clean pass makes of the board `SignalBoard(users)`.
UserFiles CleanPass(int users) {
  SignalBoard b(users);
  EXPECT_EQ(WaitFor(Spawn(b.Pass())), 0) << b.Console();
  return {b.File("USERS.BBS"), b.File("USERSPB.BBS"), JournalEffect(b.File("QUILLET.JNL"))};
}

// SIGKILL cannot be caught: a pass killed at any moment undoes nothing. Its
// live names hold a whole file all the same, each the old or the new one
// byte for byte, and the next pass finishes what it committed or clears
// what it left, and ends with the files of a clean pass. The moments: when
// the new USERS.BBS has grown to a share of its length (the last, all of
// it: the kill lands where the pass puts its files in place, or after), and
// by the clock, spread over a clean pass and a little past it.
TEST(Killed, AtAnyMomentLeavesEachLiveFileWholeAndTheNextPassClean) {
  const int count = 20000;
  int day = Today();
  UserFiles clean = CleanPass(count);
  std::chrono::microseconds took{};
  UserFiles made;
  {
    SignalBoard b(count);
    made = {b.File("USERS.BBS"), b.File("USERSPB.BBS")};
    auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(WaitFor(Spawn(b.Pass())), 0) << b.Console();
    took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 begin);
  }
  struct Moment {
    std::string name;
    double shareOfFile;  // of the new USERS.BBS written, or -1
    double shareOfPass;  // of a clean pass's time, when not by the file
  };
  std::vector<Moment> moments = {{"new file made", 0, 0},
                                 {"a third of the new file", 1.0 / 3, 0},
                                 {"two thirds of the new file", 2.0 / 3, 0},
                                 {"the new file whole", 1, 0}};
  for (int i = 1; i <= 12; ++i) {
    moments.push_back({"at " + std::to_string(i * 10) + "% of a pass", -1, i / 10.0});
  }
  int killed = 0;
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    SignalBoard b(count);
    Process pid = Spawn(b.Pass());
    int code = 0;
    bool running = true;
    if (m.shareOfFile >= 0) {
      auto bytes = static_cast<uint64_t>(static_cast<double>(made.users.size()) * m.shareOfFile);
      running = WaitForNewFile(pid, b.dir(), bytes, &code);
    } else {
      std::this_thread::sleep_for(took * m.shareOfPass);
    }
    if (running) {
      Kill(pid);
      code = WaitFor(pid);
    }
    // Killed, or it ended first.
    ASSERT_TRUE(code == kKilled || code == 0) << code << b.Console();
    killed += code == kKilled;
    UserFiles live = {b.File("USERS.BBS"), b.File("USERSPB.BBS")};
    EXPECT_TRUE(live.users == made.users || live.users == clean.users) << "USERS.BBS not whole";
    EXPECT_TRUE(live.exts == made.exts || live.exts == clean.exts) << "USERSPB.BBS not whole";
    // The pass took effect once its commit record was whole (its last
    // line), or when it ended.
    bool committed = b.File("QUILLET.RUN").find("\r\nCOMMIT\r\n") != std::string::npos;
    bool tookEffect = committed || (live.users == clean.users && live.exts == clean.exts);

    ASSERT_EQ(WaitFor(Spawn(b.Pass())), 0) << b.Console();
    ExpectACleanRun(b.Console());
    EXPECT_EQ(OwnFilesIn(b.dir()), std::vector<std::string>{});
    if (Today() != day) GTEST_SKIP() << "the date changed during the test";
    EXPECT_TRUE(b.File("USERS.BBS") == clean.users) << "not the files of a clean pass";
    EXPECT_TRUE(b.File("USERSPB.BBS") == clean.exts) << "not the files of a clean pass";
    // The backups: the files as made, or, where the killed pass had taken
    // effect, its own files, which the next pass read.
    EXPECT_TRUE(b.File("USERS.BAK") == (tookEffect ? clean.users : made.users));
    EXPECT_TRUE(b.File("USERSPB.BAK") == (tookEffect ? clean.exts : made.exts));
  }
  std::cout << "the real program killed at " << moments.size() << " moments (a clean pass "
            << took.count() / 1000 << " ms): " << killed << " ended by the kill\n";
  EXPECT_GT(killed, 0) << "no kill landed inside a pass";
}

// The signals of a fault in the process itself keep their default: nothing
// after such a fault can be trusted to run, so the process dies of it, with
// no report and no undo. The live user files are whole (the pass had not
// put its new ones in place), and the next pass removes what it left.
TEST(FaultSignals, KeepTheirDefaultAndLeaveTheLiveFilesWhole) {
  // The default of these writes a core file, which is not what is tested.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &saved), 0);
  struct rlimit none = saved;
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &none), 0);
  int day = Today();
  UserFiles clean = CleanPass(60000);
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS}) {
    SCOPED_TRACE(strsignal(sig));
    SignalBoard b;
    // A program built with the sanitizers has their handlers for these: the
    // program's own default is what is tested, so they stand aside.
    b.extraEnvironment = {"ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_abort=0"};
    std::optional<DirState> before;
    bool sent = CatchAPass(b, 8u << 20, &before, [&](Process pid) {
      kill(pid, sig);
      EXPECT_EQ(WaitFor(pid), -sig);
    });
    ASSERT_TRUE(sent) << "no pass was slow enough to be sent the signal";
    EXPECT_EQ(b.Console().find("Fatal Error"), std::string::npos) << b.Console();
    // Only the new files it was writing are new, and the journal its entry
    // was begun in, with no entry in effect.
    EXPECT_EQ(before->Changes(),
              (std::vector<std::string>{"QUILLET.JNL: new", "USERS.QNW: new", "USERSPB.QNW: new"}));
    EXPECT_EQ(JournalEffect(b.File("QUILLET.JNL")), "");

    ASSERT_EQ(WaitFor(Spawn(b.Pass())), 0) << b.Console();
    ExpectACleanRun(b.Console());
    std::vector<std::string> run = LastRun(b.Log());
    EXPECT_NE(std::find(run.begin(), run.end(), "+ Removed the new files of an unfinished pass"),
              run.end());
    EXPECT_EQ(OwnFilesIn(b.dir()), std::vector<std::string>{});
    EXPECT_TRUE(b.File("USERS.BAK") == before->Bytes("USERS.BBS"));
    EXPECT_TRUE(b.File("USERSPB.BAK") == before->Bytes("USERSPB.BBS"));
    if (Today() != day) GTEST_SKIP() << "the date changed during the test";
    EXPECT_TRUE(b.File("USERS.BBS") == clean.users);
    EXPECT_TRUE(b.File("USERSPB.BBS") == clean.exts);
    EXPECT_EQ(JournalEffect(b.File("QUILLET.JNL")), clean.journal);
  }
  setrlimit(RLIMIT_CORE, &saved);
}

}  // namespace
}  // namespace quillet::testing
