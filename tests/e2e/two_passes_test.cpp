// Two passes started at the same moment on one board, as a cron entry and a
// hand run, or the events of two nodes: one runs, the other stops at once
// without touching a file, and the board is that of one pass.

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/made_board.h"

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

}  // namespace
}  // namespace quillet::testing
