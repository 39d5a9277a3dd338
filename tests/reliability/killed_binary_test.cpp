// The real program killed on the spot (SIGKILL; TerminateProcess on
// Windows) at moments of a pass, by the clock or when its new user file has
// grown to a length, sometimes again while it recovers, then run to the
// end: the user files are those of one clean pass. After each kill, each
// live name holds the old file or the new one; a pass that ended before its
// kill leaves the board of a clean pass. How many kills meet a running pass
// is the machine's affair and is only shown. One table of cases: a board
// made from records in the test, on every system; a large board made by
// bbsfile on POSIX ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include "pool.h"
#endif
#include "live_files.h"
#include "support/board_pass.h"
#include "support/command.h"
#include "support/spawn.h"
#include "support/test_env.h"
#include "validate/board.h"

namespace quillet::testing {
namespace {

using std::chrono::microseconds;

// Waits until the pass has written `bytes` of its new USERS.BBS, which it
// writes as USERS.QNW beside the live file until it is whole: true, with
// the pass still running. False when it ended first, with its code (as
// WaitFor gives it) in `*code`.
bool WaitForNewFile(Process pass, const std::string& userDir, uint64_t bytes, int* code) {
  const std::string fresh = userDir + "/" + std::string(kUsersFile.fresh);
  std::error_code ec;
  while (!Ended(pass, code)) {
    auto size = std::filesystem::file_size(fresh, ec);
    if (!ec && size >= bytes) return true;
    std::this_thread::sleep_for(microseconds(20));
  }
  return false;
}

// How the moment of each trial's kill is chosen.
enum class Moments {
  // The trials' kills spread evenly over a clean pass, each up to 2 ms late.
  kSpread,
  // Every third by the clock, at a random moment of the first nine tenths of
  // a clean pass (these reach the start and the end of the pass); the others
  // when the new USERS.BBS has grown to a random length (these land inside
  // it however loaded the machine is).
  kClockOrProgress,
};

struct KillCase {
  const char* name;
  int users;
  bool byBbsfile;   // made by `bbsfile make`, else from records (MakeBoard)
  int cleanPasses;  // the kill moments are spread over the fastest of these
  int trials;
  Moments moments;
  bool killRecovery;  // every other trial kills the recovering pass too
  uint32_t seed;      // of the moments
};

// The row's name, for the test's listing.
void PrintTo(const KillCase& c, std::ostream* os) {
  *os << c.name;
}

// A fresh copy of a case's board, the program beside its QUILLET.INI.
class KillBoard {
 public:
  KillBoard(const KillCase& c, const Board* records) {
    if (records != nullptr) {
      tree_.emplace();
      Install(*tree_, *records);
      dir_ = tree_->root();
      proboard_ = tree_->systemDir();
      userDir_ = tree_->userDir();
      console_ = dir_ + "/console.txt";
      InstallProgram(QUILLET_BINARY, dir_);
    } else {
      made_.emplace(BoardRecipe().Users(c.users).Seed(7).Eligible("0.33").NoOriginals());
      dir_ = proboard_ = userDir_ = made_->dir;
      console_ = made_->t / "console.txt";
    }
  }

  Process Start() const { return Spawn(PassSpec(dir_, proboard_, console_)); }
  // What the last pass wrote to the console.
  std::string Console() const { return ReadFile(console_); }
  const std::string& UserDir() const { return userDir_; }
  std::string UserFile(const std::string& name) const { return userDir_ + "/" + name; }
  Files Live() const {
    return {ReadFile(UserFile("USERS.BBS")), ReadFile(UserFile("USERSPB.BBS"))};
  }
  // Starts a pass and kills it after `wait`: kKilled when the kill ended
  // it, else the code the pass ended with first.
  int KillAfter(microseconds wait) const {
    Process pass = Start();
    std::this_thread::sleep_for(wait);
    Kill(pass);
    return WaitFor(pass);
  }

  // Starts a pass and kills it once its new USERS.BBS holds `bytes`: a
  // moment by the pass's progress, whatever the machine's load. What the
  // pass ended with, as KillAfter.
  int KillAtProgress(uint64_t bytes) const {
    Process pass = Start();
    int code = 0;
    if (!WaitForNewFile(pass, userDir_, bytes, &code)) return code;  // finished first
    Kill(pass);
    return WaitFor(pass);
  }

 private:
  std::optional<BbsTree> tree_;
  std::optional<MadeBoard> made_;
  std::string dir_, proboard_, userDir_, console_;
};

class KilledBinary : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledBinary, RecoversAtTheNextRun) {
  const KillCase& c = GetParam();
  int day = Today();
  std::optional<Board> made;
  if (!c.byBbsfile) made = MakeBoard(c.users);
  const Board* records = made ? &*made : nullptr;

  // On a busy machine (tests run in parallel) one pass alone may take far
  // longer than the ones that follow, and kills spread over it would miss
  // them: the fastest clean pass gives the length.
  Files clean;
  auto took = microseconds::max();
  for (int i = 0; i < c.cleanPasses; ++i) {
    KillBoard reference(c, records);
    auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(WaitFor(reference.Start()), 0) << reference.Console();
    took = std::min(
        took, std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - begin));
    clean = reference.Live();
  }

  std::mt19937 gen(c.seed);
  std::uniform_int_distribution<int64_t> moment(0, took.count() * 9 / 10);
  std::uniform_int_distribution<uint64_t> progress(0, clean.users.size());
  int killed = 0, inside = 0, killedTwice = 0, identical = 0;
  for (int t = 0; t < c.trials; ++t) {
    SCOPED_TRACE("trial " + std::to_string(t));
    KillBoard b(c, records);
    const Files old = b.Live();
    // Whatever moment a kill meets, a slow machine's included: a pass the
    // kill ended leaves each live name the old file or the new one, and one
    // that ended before it leaves the board of a clean pass.
    auto heldAfter = [&](int code, const char* which) {
      SCOPED_TRACE(which);
      if (code == kKilled) {
        int crash = AfterCrash(b.UserDir(), old, clean);
        EXPECT_EQ(crash, 0) << OutcomeName(crash);
        return 1;
      }
      EXPECT_EQ(code, 0) << b.Console();
      EXPECT_TRUE(b.Live().users == clean.users);
      EXPECT_TRUE(b.Live().exts == clean.exts);
      EXPECT_FALSE(FileExists(b.UserFile(std::string(kMarkerName))));
      return 0;
    };
    int code;
    if (c.moments == Moments::kSpread) {
      code = b.KillAfter(took * (t + 1) / (c.trials + 1) + microseconds(gen() % 2000));
    } else if (t % 3 == 0) {
      code = b.KillAfter(microseconds(moment(gen)));
    } else {
      code = b.KillAtProgress(progress(gen));
    }
    killed += heldAfter(code, "after the kill");
    // Inside the pass: its new file begun, or its commit record there.
    inside += FileExists(b.UserFile(std::string(kUsersFile.fresh))) ||
              FileExists(b.UserFile(std::string(kMarkerName)));
    if (c.killRecovery && t % 2 == 1) {
      killedTwice += heldAfter(b.KillAfter(microseconds(moment(gen))), "after the recovery's kill");
    }
    ASSERT_EQ(WaitFor(b.Start()), 0) << b.Console();
    if (Today() != day) GTEST_SKIP() << "the date changed during the test";
    Files after = b.Live();
    bool gone = !FileExists(b.UserFile("QUILLET.RUN"));
    EXPECT_TRUE(after.users == clean.users);
    EXPECT_TRUE(after.exts == clean.exts);
    EXPECT_TRUE(gone) << "the marker QUILLET.RUN is left";
    EXPECT_EQ(OwnFilesIn(b.UserDir()), std::vector<std::string>{});
    identical += after.users == clean.users && after.exts == clean.exts && gone;
  }
  // How many kills met a running pass hangs on the machine's load: shown,
  // never required.
  std::cout << "the real program killed, " << c.users << " users (a clean pass "
            << took.count() / 1000 << " ms): " << c.trials << " runs, " << killed
            << " ended by the kill, " << inside << " inside the pass, " << killedTwice
            << " recoveries killed too, " << identical << " identical after recovery\n";
}

std::vector<KillCase> Cases() {
  std::vector<KillCase> cases = {
      {"SmallBoardSpreadOverAPass", 3000, false, 1, 8, Moments::kSpread, false, 20240601},
  };
#ifndef _WIN32
  const int trials = Long() ? 40 : 12;
  cases.push_back({"LargeBoardRandomMomentsAndRecoveries", Long() ? 100000 : 20000, true, 3, trials,
                   Moments::kClockOrProgress, true, 20261222});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(, KilledBinary, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<KillCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace quillet::testing
