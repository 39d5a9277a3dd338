#ifndef QUILLET_TESTS_SUPPORT_COMMAND_H_
#define QUILLET_TESTS_SUPPORT_COMMAND_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::testing {

// What a finished program left: its exit status (-1 when it did not exit
// normally) and what it wrote to standard output and standard error.
struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Whether RunCommand can start programs on this system.
bool CanRunCommands();

// A fixture for tests that run programs: skipped where RunCommand cannot work.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CanRunCommands()) GTEST_SKIP() << "no way to start programs here";
  }
};

// Quotes `s` as one word of a command line.
std::string ShellWord(const std::string& s);

// Runs the program `argv[0]` with its arguments in directory `cwd` (the
// test's own when empty), with no standard input. With `environment` given,
// the program sees exactly those NAME=value strings and nothing else.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& cwd = "",
                         const std::vector<std::string>* environment = nullptr);

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_COMMAND_H_
