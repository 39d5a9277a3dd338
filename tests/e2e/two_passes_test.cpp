// Two passes started at the same moment on one board, as a cron entry and a
// hand run, or the events of two nodes: one runs, the other stops at once
// without touching a file, and the board is that of one pass.

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/board_pass.h"
#include "support/crlf_lines.h"
#include "support/spawn.h"

namespace quillet::testing {
namespace {

class TwoPasses : public CommandTest {};

TEST_F(TwoPasses, StartedTogetherOneRunsTheOtherStops) {
  const std::vector<std::string> make = {"--users", "40000", "--seed", "9", "--eligible", "0.1"};
  MadeBoard clean(make);
  ASSERT_EQ(clean.Quillet({"V"}).status, 0);
  const std::string users = ReadFile(clean.dir + "/USERS.BBS");
  const std::string exts = ReadFile(clean.dir + "/USERSPB.BBS");

  const int rounds = 6;
  int overlapped = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    MadeBoard b(make);
    CommandResult r[2];
    std::thread first([&] { r[0] = b.Quillet({"V"}); });
    std::thread second([&] { r[1] = b.Quillet({"V"}); });
    first.join();
    second.join();
    if (r[0].status == 0 && r[1].status == 0) {
      // One ran after the other: the second only copied the first's result.
      EXPECT_EQ(ReadFile(b.dir + "/USERS.BAK"), users);
    } else {
      ++overlapped;
      int stopped = r[0].status == 5 ? 0 : 1;
      EXPECT_EQ(r[1 - stopped].status, 0) << r[1 - stopped].out;
      ASSERT_EQ(r[stopped].status, 5) << r[stopped].out;
      const std::string& out = r[stopped].out;
      EXPECT_NE(out.find("Another pass is running on this user base"), std::string::npos) << out;
      EXPECT_NE(out.find("Fatal Error: #5: File access denied"), std::string::npos) << out;
      EXPECT_EQ(out.find("Undone"), std::string::npos) << out;
      // The stopped pass renamed nothing: the backups are the files as made.
      EXPECT_EQ(ReadFile(b.dir + "/USERS.BAK"), ReadFile(b.orig + "/USERS.BBS"));
      EXPECT_EQ(ReadFile(b.dir + "/USERSPB.BAK"), ReadFile(b.orig + "/USERSPB.BBS"));
    }
    EXPECT_EQ(ReadFile(b.dir + "/USERS.BBS"), users);
    EXPECT_EQ(ReadFile(b.dir + "/USERSPB.BBS"), exts);
    EXPECT_FALSE(FileExists(b.dir + "/QUILLET.RUN"));
  }
  std::cout << "two passes started together: " << overlapped << " of " << rounds << " overlapped\n";
  // Started together, the two passes overlap nearly always.
  EXPECT_GE(overlapped, rounds / 2);
}

// The lines of a log as their marks and messages ("! Fatal Error: #5..."),
// counted; the empty line before each run counts as "". A line that is not
// whole (cut, or two run into one) is a failure of the test.
std::map<std::string, int> LogMessages(const std::string& log) {
  std::map<std::string, int> counts;
  for (const std::string& line : CrLfLines(log)) {
    // "! 05 Mar 14:03:09 QLET message": mark, date, time, tag.
    bool whole =
        line.empty() || (line.size() > 23 && line[1] == ' ' && line[4] == ' ' && line[8] == ' ' &&
                         line[11] == ':' && line[14] == ':' && line.compare(17, 6, " QLET ") == 0);
    EXPECT_TRUE(whole) << "a line not whole: " << line;
    counts[line.empty() ? line : line.substr(0, 2) + line.substr(23)]++;
  }
  return counts;
}

// A pass refused while another runs on the same board writes its report to
// the log they share, while the first goes on writing there: every line of
// both runs is in the log, whole and once.
TEST_F(TwoPasses, ARefusedPassKeepsItsReportInTheSharedLog) {
  TempDir logs;
  auto make = [](const std::string& log) {
    return std::vector<std::string>{"--users",    "60000", "--seed",    "9",
                                    "--eligible", "0.3",   "--logpath", log};
  };
  {
    MadeBoard alone(make(logs / "ALONE.LOG"));
    ASSERT_EQ(alone.Quillet({"V"}).status, 0);
  }
  // The first pass's lines, as a pass alone on the board writes them.
  std::map<std::string, int> first = LogMessages(ReadFile(logs / "ALONE.LOG"));
  int validated = 0;
  for (const auto& [line, n] : first) validated += line.compare(0, 2, "* ") == 0 ? n : 0;
  ASSERT_GT(validated, 1000);
  int overlapped = 0;
  for (int round = 0; round < 5 && overlapped == 0; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string log = logs / ("SHARED" + std::to_string(round) + ".LOG");
    MadeBoard b(make(log));
    Process pass = Spawn(PassSpec(b.dir, b.dir));
    int code = 0;
    if (!WaitForProgress(pass, b.dir, 1u << 20, &code)) {
      ASSERT_EQ(code, 0);
      continue;  // the pass was faster than the watch
    }
    CommandResult refused = b.Quillet({"V"});
    ASSERT_EQ(WaitFor(pass), 0);
    if (refused.status == 0) continue;  // it came after the first had ended
    ++overlapped;
    ASSERT_EQ(refused.status, 5) << refused.out;
    std::map<std::string, int> shared = LogMessages(ReadFile(log));
    // What the log holds beyond the first pass's lines is the refused
    // pass's report, each line once.
    for (const auto& [line, n] : first) {
      EXPECT_EQ(shared[line] - n >= 0, true) << "lost: " << line;
      shared[line] -= n;
    }
    std::map<std::string, int> second;
    for (const auto& [line, n] : shared) {
      if (n != 0) second[line] = n;
    }
    EXPECT_EQ(second, (std::map<std::string, int>{
                          {"", 1},
                          {"+ Begin, Quillet v1.00", 1},
                          {"+ Running Validator", 1},
                          {"! Another pass is running on this user base", 1},
                          {"! Fatal Error: #5: File access denied", 1},
                          {"! Last LOG-message was: Running Validator", 1},
                          {"+ End.  ", 1},
                      }));
  }
  if (overlapped == 0) GTEST_SKIP() << "no pass was slow enough to be refused while it ran";
}

}  // namespace
}  // namespace quillet::testing
