// The program path, the environment list and the clock of the POSIX layer.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

// Sets an environment variable for the test's time, or removes it.
class ScopedVar {
 public:
  ScopedVar(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Scopes nested on one name unwind in reverse: in PathIsReadWhenAsked the second puts back the
  // first's PATH, and the first then restores the original.
  ~ScopedVar() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  // Holds nothing when the variable was not set at all, which differs from one set to an empty
  // string: the destructor removes the former and sets the latter again.
  std::optional<std::string> old_;
};

void WriteProgram(const std::string& path) {
  WriteFile(path, "#!/bin/sh\n");
  fs::permissions(path, fs::perms(0755));
}

TEST(ProgramPath, SearchedInPathWithoutResolvingLinks) {
  TempDir root;
  WriteFile(root / "notexec/qprog", "not a program");  // 0644: no match
  fs::create_directories(root / "isdir/qprog");        // a directory: no match
  WriteProgram(root / "real/qprog-binary");
  fs::create_directories(root / "bbs");
  fs::create_symlink(root / "real/qprog-binary", root / "bbs/qprog");
  WriteProgram(root / "later/qprog");
  // Three directories without a match come first, so the search has to go on past a missing
  // directory, a file without execute permission and a directory of the right name. The last one
  // also holds a qprog, which shows that the first match wins.
  std::string path = root / "nothere" + ":" + root / "notexec" + ":" + root / "isdir" + ":" +
                     root / "bbs" + ":" + root / "later";
  ScopedVar pathVar("PATH", path.c_str());

  struct Case {
    std::string argv0;
    std::string expected;
  };
  const Case cases[] = {
      // The link placed in the board's directory is the program's path.
      {"qprog", root / "bbs/qprog"},
      // With a slash: as given, even when nothing is there.
      {"./qprog", "./qprog"},
      {"sub/dir/qprog", "sub/dir/qprog"},
      {root / "real/qprog-binary", root / "real/qprog-binary"},
      // Found nowhere: as given.
      {"nosuchprog", "nosuchprog"},
      {"", ""},
  };
  for (const Case& c : cases) {
    auto env = NewPosixEnv(c.argv0, root.path());
    EXPECT_EQ(env->ProgramPath(), c.expected) << c.argv0;
  }
}

TEST(ProgramPath, PathIsReadWhenAsked) {
  TempDir root;
  WriteProgram(root / "one/qprog");
  WriteProgram(root / "two/qprog");
  // Made before PATH is set, and asked twice: a path looked up at construction or kept from the
  // first call would fail a check.
  auto env = NewPosixEnv("qprog");
  ScopedVar first("PATH", (root / "one").c_str());
  EXPECT_EQ(env->ProgramPath(), root / "one/qprog");
  ScopedVar second("PATH", (root / "two").c_str());
  EXPECT_EQ(env->ProgramPath(), root / "two/qprog");
}

TEST(Environment, SystemOrderReadAfresh) {
  ScopedVar z("QUILLET_ENV_TEST_Z", "last");
  ScopedVar a("QUILLET_ENV_TEST_A", "first");
  auto env = NewPosixEnv("quillet");
  auto position = [](const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) - list.begin();
  };
  std::vector<std::string> list = env->Environment();
  auto zAt = position(list, "QUILLET_ENV_TEST_Z=last");
  auto aAt = position(list, "QUILLET_ENV_TEST_A=first");
  // Both must be found before they are compared: position gives the list's size for a missing
  // entry, so a missing A would pass the order check.
  ASSERT_LT(zAt, static_cast<long>(list.size()));
  ASSERT_LT(aAt, static_cast<long>(list.size()));
  // Set in this order, so the system lists them so: not sorted.
  EXPECT_LT(zAt, aAt);

  setenv("QUILLET_ENV_TEST_A", "changed", 1);
  unsetenv("QUILLET_ENV_TEST_Z");
  list = env->Environment();
  EXPECT_LT(position(list, "QUILLET_ENV_TEST_A=changed"), static_cast<long>(list.size()));
  EXPECT_EQ(position(list, "QUILLET_ENV_TEST_Z=last"), static_cast<long>(list.size()));
}

// The local time of `t` in the zone of `offsetHours` east of UTC.
LocalTime Shifted(time_t t, int offsetHours) {
  // Moves the instant and reads it as UTC, so the expected value does not depend on TZ: 20:00 UTC
  // with offset 14 gives 10:00 the next day.
  time_t shifted = t + offsetHours * 3600;
  struct tm tm;
  gmtime_r(&shifted, &tm);
  return LocalTime{static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint16_t>(tm.tm_mon + 1),
                   static_cast<uint16_t>(tm.tm_mday),        static_cast<uint16_t>(tm.tm_hour),
                   static_cast<uint16_t>(tm.tm_min),         static_cast<uint16_t>(tm.tm_sec)};
}

bool Same(const LocalTime& a, const LocalTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

TEST(Clock, LocalTimeHonoursTz) {
  auto env = NewPosixEnv("quillet");
  struct Zone {
    const char* tz;
    int offsetHours;
  };
  // POSIX writes the offset as what is added to local time to get UTC, so <+14>-14 is 14 hours
  // east and <-11>11 is 11 hours west. The zones can change within one second, so an answer kept
  // for that second must not outlive a change of TZ.
  const Zone zones[] = {{"UTC0", 0}, {"<+14>-14", 14}, {"<-11>11", -11}, {"UTC0", 0}};
  for (const Zone& z : zones) {
    ScopedVar tz("TZ", z.tz);
    // The second may turn around the call to Now, so a match with any second from before to after
    // counts.
    time_t before = time(nullptr);
    LocalTime now = env->Now();
    time_t after = time(nullptr);
    bool matched = false;
    for (time_t t = before; t <= after && !matched; ++t)
      matched = Same(now, Shifted(t, z.offsetHours));
    EXPECT_TRUE(matched) << z.tz << ": " << now.year << "-" << now.month << "-" << now.day << " "
                         << now.hour << ":" << now.minute << ":" << now.second;
  }
  // Runs after the last ScopedVar has put TZ back, so that the C library takes up the restored
  // zone.
  tzset();
}

TEST(Clock, AnswersAgainOnceTheSecondHasChanged) {
  // The clock keeps its answer within one second; the next second is new.
  auto env = NewPosixEnv("quillet");
  ScopedVar tz("TZ", "UTC0");
  LocalTime first = env->Now();
  // Read after first, so it is no earlier than first's second; once the time differs from it, that
  // second is over too.
  time_t asked = time(nullptr);
  while (time(nullptr) == asked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(Same(env->Now(), first));
  tzset();
}

}  // namespace
}  // namespace quillet
