// The lock file on every system, on the real binary: a directory in its
// place stops the pass before it renames anything; a read-only one still
// takes the lock, which needs no write access.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/board.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

class LockFile : public CommandTest {};

TEST_F(LockFile, ADirectoryInItsPlaceEndsThePassWith5TouchingNothing) {
  MadeBoard b({"--users", "30", "--seed", "8"});
  fs::create_directory(b.dir + "/QUILLET.LCK");
  CommandResult r = b.Quillet({"V"});
  EXPECT_EQ(r.status, 5) << r.out;
  EXPECT_NE(r.out.find("QLET QUILLET.LCK is not a file: delete it while no pass runs"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(ReadFile(b.dir + "/USERS.BBS"), ReadFile(b.orig + "/USERS.BBS"));
  EXPECT_EQ(ReadFile(b.dir + "/USERSPB.BBS"), ReadFile(b.orig + "/USERSPB.BBS"));
  EXPECT_FALSE(FileExists(b.dir + "/USERS.BAK"));
  EXPECT_FALSE(FileExists(b.dir + "/USERSPB.BAK"));
  EXPECT_FALSE(FileExists(b.dir + "/QUILLET.RUN"));
}

TEST_F(LockFile, AReadOnlyOneStillTakesTheLock) {
  MadeBoard b({"--users", "30", "--seed", "8"});
  const std::string lock = b.dir + "/QUILLET.LCK";
  WriteFile(lock, "");
#ifdef _WIN32
  ASSERT_TRUE(SetFileAttributesA(lock.c_str(), FILE_ATTRIBUTE_READONLY));
#else
  ASSERT_EQ(chmod(lock.c_str(), 0444), 0);
#endif
  CommandResult r = b.Quillet({"V"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadFile(b.dir + "/USERS.BAK"), ReadFile(b.orig + "/USERS.BBS"));
#ifdef _WIN32
  SetFileAttributesA(lock.c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
}

}  // namespace
}  // namespace quillet::testing
