// The real program killed on the spot (SIGKILL) at random moments of a pass
// over a board of 100,000 users made by bbsfile, then a day of the board: a
// caller registers, appended to the live user files. After each kill both
// live files are whole, each byte for byte the old file or the new one (a
// clean pass's), and a backup that is there is the old file. Then the next
// `quillet V` ends with 0 and gives what one pass over the files the board
// then holds gives, the caller validated in it, the files it read as the
// backups, nothing of the killed pass left. POSIX only.
//
// Each trial takes a fresh copy of the board and runs in a child of its
// own, several at once. A trial hands the disk some 350 MB (the new files
// of two passes, each synced) and takes about a second; 500 trials take
// several minutes on two cores, so CI runs 40 and QUILLET_LONG=1 the 500.

#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/records.h"
#include "live_files.h"
#include "pool.h"
#include "real_board.h"
#include "support/board_pass.h"
#include "support/spawn.h"
#include "support/test_env.h"
#include "validate/outcome.h"

namespace quillet::testing {
namespace {

using std::chrono::microseconds;

const std::vector<std::string> kMake = {"--users", "100000", "--seed", "17"};

// What a trial may find wrong, besides an Outcome.
enum : int {
  kKillEndedOtherwise = 40,  // the killed pass ended neither by the kill nor with 0
  kCannotRegister = 41,
  kBackupsNotRead = 42,  // the backups after the next pass are not the files it read
  kOwnFilesLeft = 43,
  kCallerMissing = 44,
};

std::string Describe(int outcome) {
  switch (outcome) {
    case kKillEndedOtherwise:
      return "the killed pass ended neither by the kill nor with 0";
    case kCannotRegister:
      return "the caller could not be appended";
    case kBackupsNotRead:
      return "the backups are not the files the next pass read";
    case kOwnFilesLeft:
      return "files of a pass's own left";
    case kCallerMissing:
      return "the caller is not the last user of the new USERS.BBS";
    default:
      return OutcomeName(outcome);
  }
}

// A trial's result as a child's exit status: the pair of live files the
// kill left (USERS.BBS new: 2, USERSPB.BBS new: 1) times 64, plus 0 or
// what was wrong.
int Result(int pair, int outcome) {
  return pair * 64 + outcome;
}

// Which of the old and the new file `path` holds: 0 the old, 1 the new, -1 neither.
int WhichOf(const std::string& path, const CallerRefs& refs, const std::string& name) {
  if (FileIs(path, refs.fresh + "/" + name)) return 1;
  if (FileIs(path, refs.old + "/" + name)) return 0;
  return -1;
}

int Trial(const CallerRefs& refs, const Caller& caller, microseconds moment) {
  TempDir t;
  const std::string dir = t / "pb";
  CopyBoard(refs.old, dir);
  Process pass = Spawn(PassSpec(dir, dir));
  std::this_thread::sleep_for(moment);
  Kill(pass);
  int code = WaitFor(pass);
  if (code != kKilled && code != 0) return Result(0, kKillEndedOtherwise);

  int users = WhichOf(dir + "/USERS.BBS", refs, "USERS.BBS");
  int exts = WhichOf(dir + "/USERSPB.BBS", refs, "USERSPB.BBS");
  if (users < 0 || exts < 0) return Result(0, kLiveNotWhole);
  const int pair = users * 2 + exts;
  for (auto [live, backup] :
       {std::pair{"USERS.BBS", "USERS.BAK"}, std::pair{"USERSPB.BBS", "USERSPB.BAK"}}) {
    std::string path = dir + "/" + backup;
    if (FileExists(path) && !FileIs(path, refs.old + "/" + live)) {
      return Result(pair, kIncompleteBackup);
    }
  }

  if (!Register(dir, caller)) return Result(pair, kCannotRegister);
  if (PassOn(dir) != 0) return Result(pair, kRerunFailed);
  const std::string& want = refs.after[users][exts];
  if (!FileIs(dir + "/USERS.BBS", want + "/USERS.BBS")) return Result(pair, kUsersDiffer);
  if (!FileIs(dir + "/USERSPB.BBS", want + "/USERSPB.BBS")) return Result(pair, kExtsDiffer);
  if (!FileIs(dir + "/USERS.BAK", want + "/USERS.BAK") ||
      !FileIs(dir + "/USERSPB.BAK", want + "/USERSPB.BAK")) {
    return Result(pair, kBackupsNotRead);
  }
  std::vector<std::string> own = OwnFilesIn(dir);
  if (!own.empty()) {
    bool marker = std::find(own.begin(), own.end(), kMarkerName) != own.end();
    return Result(pair, marker ? int{kMarkerLeft} : int{kOwnFilesLeft});
  }
  std::vector<UserRecord> last =
      Records<UserRecord>(LastBytes(dir + "/USERS.BBS", kUserRecordSize));
  if (last.size() != 1 || user::NameView(last[0]) != caller.name) {
    return Result(pair, kCallerMissing);
  }
  return Result(pair, 0);
}

TEST(KilledBinaryThenACaller, EachLiveFileWholeAndTheCallerInTheNextPass) {
  std::string missing = RealProgramMissing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const int day = Today();
  const Caller caller = MakeCaller("Night Caller", 20260101);

  TempDir root;
  CallerRefs refs;
  ASSERT_EQ(MakeCallerRefs(root.path(), kMake, caller, &refs), "");
  // The kill moments spread over a clean pass as long as the trials make it
  // (they run several at once, as many as these), and a tenth past it: the
  // slowest of a round of clean passes at once, in steps of 10 ms.
  const size_t width = std::max(2u, std::thread::hardware_concurrency() / 2);
  std::vector<int> round = RunInChildren(width, [&](size_t) {
    TempDir t;
    CopyBoard(refs.old, t / "pb");
    auto begin = std::chrono::steady_clock::now();
    if (PassOn(t / "pb") != 0) return 0;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - begin)
                  .count();
    return static_cast<int>(std::min<int64_t>(ms / 10 + 1, 250));
  });
  for (int r : round) ASSERT_GT(r, 0) << "a clean pass failed";
  const microseconds took(int64_t{10000} * *std::max_element(round.begin(), round.end()));
  const int trials = Long() ? 500 : 40;
  std::mt19937 gen(20261231);
  std::uniform_int_distribution<int64_t> moment(0, took.count() * 11 / 10);
  std::vector<microseconds> moments;
  for (int i = 0; i < trials; ++i) moments.emplace_back(moment(gen));

  std::vector<int> results =
      RunInChildren(moments.size(), [&](size_t i) { return Trial(refs, caller, moments[i]); });
  if (Today() != day) GTEST_SKIP() << "the date changed during the test";
  const char* pairs[] = {"the old files", "USERSPB.BBS new alone", "USERS.BBS new alone",
                         "the new files"};
  std::map<int, int> left;  // by pair, of the trials that went well
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i] == kChildLost) {
      ADD_FAILURE() << "trial " << i << " (killed after " << moments[i].count()
                    << " us): " << OutcomeName(kChildLost);
      continue;
    }
    int pair = results[i] / 64, outcome = results[i] % 64;
    if (outcome == 0) ++left[pair];
    // Before the live files are known to be whole, no pair is told.
    bool known = outcome != kKillEndedOtherwise && outcome != kLiveNotWhole;
    EXPECT_EQ(outcome, 0) << "trial " << i << ", killed after " << moments[i].count() << " us"
                          << (known ? std::string(", left ") + pairs[pair] : std::string()) << ": "
                          << Describe(outcome);
  }
  std::cout << "the real program killed at " << trials << " random moments of a pass over "
            << kMake[1] << " users (a clean pass " << took.count() / 1000 << " ms), then a caller:";
  for (const auto& [pair, n] : left) std::cout << " " << n << " left " << pairs[pair] << ";";
  std::cout << " each then as one pass over what the board held\n";
}

}  // namespace
}  // namespace quillet::testing

#endif  // _WIN32
