// The README's first command on a fresh copy of the sources: it builds the
// program and runs a real pass on a demo board of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

class Demo : public CommandTest {};

TEST_F(Demo, RunsAPassOnAFreshBoardFromACleanTree) {
#ifdef _WIN32
  GTEST_SKIP() << "the demo is a POSIX shell script that builds with the Linux toolchain";
#endif
  TempDir t;
  const std::string tree = t / "quillet";
  // What a clean clone holds for building: no build directory of any kind.
  fs::create_directories(tree);
  for (const char* part : {"CMakeLists.txt", "src", "tools", "scripts", "cmake", "doc"}) {
    fs::path from = fs::path(QUILLET_SOURCE_DIR) / part;
    if (fs::exists(from)) fs::copy(from, tree + "/" + part, fs::copy_options::recursive);
  }
  const std::string board = t / "demo";
  // The packages are there: the tests were built with them.
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + t.path(),
                                  "QUILLET_NO_INSTALL=1", "QUILLET_DEMO_DIR=" + board};
  CommandResult r = RunCommand({tree + "/scripts/demo"}, t.path(), &env);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  for (const char* shown : {
           "=== QUILLET.INI ===",
           "[DRIVES]\nC = " /* the board reached through a drive letter */,
           "=== The users before the pass (bbsfile dump) ===",
           "Running Validator",
           "exit code 0",
           " - NEWUSER template (5 \u2500\u2500> 20)",
           "users with differences: 9\n",
           "bytes differing outside the named fields: 0\n",
           "QLET  Opening to read: USERS.BAK",
           "QLET  Validated ",
       }) {
    EXPECT_NE(r.out.find(shown), std::string::npos) << shown << "\n" << r.out;
  }
  EXPECT_TRUE(FileExists(board + "/pb/USERS.BAK"));
  EXPECT_FALSE(FileExists(board + "/pb/QUILLET.RUN"));
}

}  // namespace
}  // namespace quillet::testing
