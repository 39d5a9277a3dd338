// Which of several PROBOARD variables names the system directory, as the
// program sees its environment when it is started.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/made_board.h"
#include "support/command.h"

namespace quillet::testing {
namespace {

// The first variable whose name begins with PROBOARD counts. Windows keeps
// the environment of a new process sorted by name, so PROBOARD (before
// every longer name) wins whatever the order it was handed over in; on
// Linux that order stands. A longer name points to a missing directory:
// taking it ends the run with 3.
class ProboardOrder : public CommandTest {};

TEST_F(ProboardOrder, WhichVariableNamesTheSystemDirectory) {
  MadeBoard board({"--users", "5", "--seed", "1"});
  const std::string nowhere = board.dir + "/nowhere";
  struct Case {
    std::vector<std::string> variables;
    int windows;
    int linux;
  };
  const Case cases[] = {
      {{"PROBOARD=" + board.dir, "PROBOARDX=" + nowhere}, 0, 0},
      {{"PROBOARDX=" + nowhere, "PROBOARD=" + board.dir}, 0, 3},
      {{"PROBOARD_OLD=" + nowhere, "PROBOARD=" + board.dir}, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variables.front());
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TERM=dumb"};
    env.insert(env.end(), c.variables.begin(), c.variables.end());
#ifdef _WIN32
    std::vector<std::string> argv = {board.dir + "\\quillet.exe", "V"};
    const int expected = c.windows;
#else
    std::vector<std::string> argv = {"./quillet", "V"};
    const int expected = c.linux;
#endif
    CommandResult r = RunCommand(argv, board.dir, &env);
    EXPECT_EQ(r.status, expected) << r.out;
  }
}

}  // namespace
}  // namespace quillet::testing
