// Which of several PROBOARD variables names the system directory, as the
// program sees its environment when it is started.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/command.h"

namespace quillet::testing {
namespace {

// The first variable whose name begins with PROBOARD counts. On Windows a
// program that starts another must hand it the environment sorted by name
// (cmd's `set` and the system's own starters do; Wine does so when it
// starts a program from the Unix side, though not in CreateProcess), so
// PROBOARD, before every longer name, wins whatever the order the
// variables were set in; on Linux the order handed over stands. A longer name points to a missing
// directory: taking it ends the run with 3.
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
    // Sorted as Windows asks of a starting program: by name, ignoring case.
    auto name = [](const std::string& e) {
      std::string n = e.substr(0, e.find('='));
      for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      return n;
    };
    std::sort(env.begin(), env.end(),
              [&](const std::string& a, const std::string& b) { return name(a) < name(b); });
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
