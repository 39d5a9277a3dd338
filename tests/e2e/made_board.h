#ifndef QUILLET_TESTS_E2E_MADE_BOARD_H_
#define QUILLET_TESTS_E2E_MADE_BOARD_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/test_env.h"

namespace quillet::testing {

// A board made by `bbsfile make` in a temporary directory, set up as a sysop
// sets one up: a link to the program beside QUILLET.INI, so the settings
// read at start and the VALPATH read at each lookup are the same file. The
// user files as made are kept in `orig` for comparing.
struct MadeBoard {
  explicit MadeBoard(std::vector<std::string> makeArgs) {
    std::vector<std::string> argv = {QUILLET_BBSFILE, "make", dir};
    argv.insert(argv.end(), makeArgs.begin(), makeArgs.end());
    CommandResult made = RunCommand(argv);
    EXPECT_EQ(made.status, 0) << made.err;
    std::filesystem::create_directories(orig);
    for (const char* f : {"USERS.BBS", "USERSPB.BBS"}) {
      std::filesystem::copy_file(dir + "/" + f, orig + "/" + f);
    }
#ifdef _WIN32
    // Windows gives plain users no symbolic links: a sysop copies the program.
    std::filesystem::copy_file(QUILLET_BINARY, dir + "/quillet.exe");
#else
    std::filesystem::create_symlink(QUILLET_BINARY, dir + "/quillet");
#endif
  }

  // Runs the program from the board's directory, with PROBOARD naming it
  // and nothing else of the test's environment.
  CommandResult Quillet(const std::vector<std::string>& args) const {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TERM=dumb", "PROBOARD=" + dir};
#ifdef _WIN32
    // Windows looks for a program in the caller's directories, not the child's.
    std::vector<std::string> argv = {dir + "\\quillet.exe"};
#else
    std::vector<std::string> argv = {"./quillet"};
#endif
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, dir, &env);
  }

  CommandResult Bbsfile(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {QUILLET_BBSFILE};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv);
  }

  TempDir t;
  std::string dir = t / "pb";
  std::string orig = t / "orig";
};

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_E2E_MADE_BOARD_H_
