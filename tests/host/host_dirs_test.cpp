/*
 * Checks how the board's two directories are found: the system directory from the PROBOARD
 * variable, and the user directory from a field of CONFIG.PRO inside the system directory. Both
 * results end in a backslash, except that a missing variable gives an empty string. The fixture
 * puts a counting, fault-making environment over one rooted in a temporary directory, so a test
 * can change the variables, rewrite CONFIG.PRO or make its read or close fail before asking again.
 */
#include "host/host_dirs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/records.h"
#include "support/counting_env.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using testing::CountingEnv;
using testing::RunEndCodeOf;
using testing::TempDir;
using testing::TestEnv;
using testing::WriteFile;

class HostDirsTest : public ::testing::Test {
 protected:
  HostDirsTest() : test_(dir_.path()), env_(&test_), dirs_(env_) {}

  // CONFIG.PRO in PB with `path` as the bytes of UserFilesPath (61 at most;
  // the rest of the field stays NUL).
  void WriteConfig(const std::string& path, size_t size = kConfigRecordSize) {
    // A reader that ran past the end of the field would pick up these bytes and the path would not
    // compare equal.
    std::string rec(size, '\x7F');  // bytes around the field are not NUL
    std::string field(config::kUserFilesPathWidth, '\0');
    // Replacing as many bytes as the path has keeps the field at its full width with NULs behind
    // the path.
    field.replace(0, path.size(), path);
    // A record cut too short to hold the whole field stays filler, since replacing there would go
    // past its end or make it longer again.
    if (size >= config::kUserFilesPath + field.size())
      rec.replace(config::kUserFilesPath, field.size(), field);
    WriteFile(dir_ / "PB/CONFIG.PRO", rec);
  }

  TempDir dir_;
  TestEnv test_;
  CountingEnv env_;
  HostDirs dirs_;
};

TEST_F(HostDirsTest, SystemDirFromTheEnvironment) {
  struct Case {
    std::vector<std::string> environment;
    std::string expected;
  };
  // No match gives an empty string, while a match with an empty or blank value still gets its
  // backslash. An entry without "=" is passed over, so a later PROBOARD=C:\PB is found.
  const Case cases[] = {
      {{}, ""},
      {{"PATH=/bin", "HOME=/root"}, ""},
      {{"PROBOARD=C:\\PB"}, "C:\\PB\\"},
      {{"PROBOARD=C:\\PB\\"}, "C:\\PB\\"},
      // The name is compared in any case; the value keeps its case.
      {{"proboard=c:\\pb"}, "c:\\pb\\"},
      {{"ProBoard=C:\\Pb"}, "C:\\Pb\\"},
      // Blanks around the value go, and only blanks.
      {{"PROBOARD=   C:\\PB   "}, "C:\\PB\\"},
      {{"PROBOARD=\tC:\\PB"}, "\tC:\\PB\\"},
      {{"PROBOARD=   "}, "\\"},
      {{"PROBOARD="}, "\\"},
      // A longer name that begins with PROBOARD matches; the first match wins.
      {{"PROBOARDX=X:\\", "PROBOARD=C:\\PB"}, "X:\\"},
      {{"PROBOARD=C:\\PB", "PROBOARDX=X:\\"}, "C:\\PB\\"},
      {{"XPROBOARD=X:\\", "PROBOAR=Y:\\"}, ""},
      {{"XPROBOARD=X:\\", "PATH=/bin", "PROBOARD=D:\\BBS"}, "D:\\BBS\\"},
      // Only the first "=" ends the name.
      {{"PROBOARD=A=B"}, "A=B\\"},
      {{"PROB=OARD"}, ""},
      {{"PROBOARD", "PROBOARD=C:\\PB"}, "C:\\PB\\"},
  };
  for (const Case& c : cases) {
    test_.environment = c.environment;
    std::string joined;
    for (const std::string& e : c.environment) joined += "[" + e + "]";
    EXPECT_EQ(dirs_.SystemDir(), c.expected) << joined;
  }
}

TEST_F(HostDirsTest, UserDirFromConfigPro) {
  test_.environment = {"PROBOARD=PB"};
  struct Case {
    std::string field;
    std::string expected;
  };
  // With no NUL to stop at, the path must end by the width of the field alone.
  const std::string longPath = "C:\\" + std::string(58, 'U');  // 61 bytes, no NUL
  // In the last row the length of 9 keeps the NUL inside the string: four bytes of path, the NUL
  // and four more, of which only the first four count.
  const Case cases[] = {
      {"C:\\PB\\USERS", "C:\\PB\\USERS\\"},
      {"C:\\PB\\USERS\\", "C:\\PB\\USERS\\"},
      {"", "\\"},
      {longPath, longPath + "\\"},
      {"  D:\\X  ", "  D:\\X  \\"},  // nothing is trimmed
      {std::string("C:\\A\0C:\\B", 9), "C:\\A\\"},
  };
  for (const Case& c : cases) {
    WriteConfig(c.field);
    EXPECT_EQ(dirs_.UserDir(), c.expected) << c.field;
  }
  EXPECT_EQ(env_.opens, env_.closes) << "CONFIG.PRO is closed after every read";
}

TEST_F(HostDirsTest, NothingIsRemembered) {
  test_.environment = {"PROBOARD=PB"};
  WriteConfig("C:\\ONE");
  EXPECT_EQ(dirs_.UserDir(), "C:\\ONE\\");
  WriteConfig("C:\\TWO");
  EXPECT_EQ(dirs_.UserDir(), "C:\\TWO\\");
  // PB3 gets a copy that still names C:\TWO. When PB is then changed to C:\THREE, an answer of
  // C:\TWO shows that both the variable and the file were looked up anew.
  WriteFile(dir_ / "PB3/CONFIG.PRO", testing::ReadFile(dir_ / "PB/CONFIG.PRO"));
  test_.environment = {"PROBOARD=PB3"};
  EXPECT_EQ(dirs_.SystemDir(), "PB3\\");
  WriteConfig("C:\\THREE");  // in PB, which is no longer the system directory
  EXPECT_EQ(dirs_.UserDir(), "C:\\TWO\\");
}

TEST_F(HostDirsTest, ConfigProFailuresEndTheRun) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
    int code;
  };
  const Case cases[] = {
      {"missing file",
       [&] {
         test_.environment = {"PROBOARD=PB"};
         // Writing another file creates PB, so the failure is a missing file and not a missing
         // path.
         WriteFile(dir_ / "PB/OTHER.PRO", "");
       },
       kFileNotFound},
      {"missing directory", [&] { test_.environment = {"PROBOARD=NOSUCH"}; }, kPathNotFound},
      {"empty file", [&] { WriteFile(dir_ / "PB/CONFIG.PRO", ""); }, kDiskReadError},
      {"one byte short", [&] { WriteConfig("C:\\PB", kConfigRecordSize - 1); }, kDiskReadError},
      {"read failure",
       [&] {
         WriteConfig("C:\\PB");
         env_.faultPath = "CONFIG.PRO";
         env_.failReadNo = 1;
         env_.readCode = kDiskReadError;
       },
       kDiskReadError},
      {"close failure",
       [&] {
         WriteConfig("C:\\PB");
         env_.faultPath = "CONFIG.PRO";
         // The count set by the read failure case is still there, and must be cleared for the read
         // to succeed and the close to be reached.
         env_.failReadNo = 0;
         env_.closeCode = kInvalidHandle;
       },
       kInvalidHandle},
  };
  for (const Case& c : cases) {
    test_.environment = {"PROBOARD=PB"};
    // The cases share one fixture, so each starts with faults off and no CONFIG.PRO; removing a
    // file that is not there is no error.
    env_.faultPath.clear();
    std::filesystem::remove(dir_ / "PB/CONFIG.PRO");
    c.setUp();
    EXPECT_EQ(RunEndCodeOf([&] { dirs_.UserDir(); }), c.code) << c.what;
  }
}

// Write access is asked for, so a write-protected CONFIG.PRO is refused.
TEST_F(HostDirsTest, ReadOnlyConfigProEndsTheRunWithCode5) {
  test_.environment = {"PROBOARD=PB"};
  WriteConfig("C:\\PB");
  const std::string native = dir_ / "PB/CONFIG.PRO";
  std::filesystem::permissions(native, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
  // A user such as root can open the file for writing despite its permissions, and then the
  // refusal cannot be tested.
  if (std::FILE* f = std::fopen(native.c_str(), "r+")) {
    std::fclose(f);
    GTEST_SKIP() << "file permissions are not enforced for this user";
  }
  EXPECT_EQ(RunEndCodeOf([&] { dirs_.UserDir(); }), kAccessDenied);
}

}  // namespace
}  // namespace quillet
