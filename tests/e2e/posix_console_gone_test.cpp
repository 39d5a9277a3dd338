// The real program with its output piped into a reader that stops reading
// early (`quillet V | head -3`, a pager left at its first screen): the pass
// goes on to its end, the log keeps every line and the exit code is the
// pass's own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/board.h"
#include "support/command.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

class ConsoleGone : public CommandTest {};

TEST_F(ConsoleGone, APipeClosedEarlyStopsNothing) {
  // Enough validated users that their lines overflow the pipe once head
  // has gone.
  MadeBoard b({"--users", "6000", "--seed", "5", "--eligible", "0.9", "--loglevel", "2",
               "--logpath", "Q.LOG"});
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TERM=dumb",
                                        "PROBOARD=" + b.dir};
  CommandResult r = RunCommand(
      {"/bin/bash", "-c", "./quillet V 2>err.txt | head -3 >/dev/null; echo ${PIPESTATUS[0]}"},
      b.dir, &env);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\n") << ReadFile(b.dir + "/err.txt");
  const std::string log = ReadFile(b.dir + "/Q.LOG");
  EXPECT_EQ(log.find("Fatal Error"), std::string::npos) << log.substr(log.size() - 400);
  EXPECT_NE(log.find("QLET Validated "), std::string::npos);
  EXPECT_EQ(log.substr(log.size() - 8), "End.  \r\n");
  // Every validation reached the log: as many lines as the count says.
  size_t lines = 0;
  for (size_t at = log.find("* "); at != std::string::npos; at = log.find("\r\n* ", at + 1))
    ++lines;
  const size_t counted = log.find(" of ", log.find("QLET Validated "));
  ASSERT_NE(counted, std::string::npos);
  const size_t from = log.find("QLET Validated ") + 15;
  EXPECT_EQ(std::to_string(lines), log.substr(from, counted - from));
  // The pass ran: the backups hold the board as it was.
  EXPECT_EQ(ReadFile(b.dir + "/USERS.BAK"), ReadFile(b.orig + "/USERS.BBS"));
}

}  // namespace
}  // namespace quillet::testing
