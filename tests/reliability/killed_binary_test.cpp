// The real program killed with SIGKILL at random moments of a pass over a
// large made board (by the clock, or when its new user file has grown to a
// random length), sometimes again while it recovers, then run to the end:
// the user files are those of one clean pass.

#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pool.h"
#include "support/command.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

int Today() {
  std::time_t t = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&t, &utc);
  return utc.tm_year * 1000 + utc.tm_yday;
}

struct Made {
  TempDir tmp;
  std::string dir = tmp.path();
  explicit Made(int users) {
    CommandResult made = RunCommand({QUILLET_BBSFILE, "make", dir, "--users", std::to_string(users),
                                     "--seed", "7", "--eligible", "0.33"});
    EXPECT_EQ(made.status, 0) << made.err;
    std::filesystem::create_symlink(QUILLET_BINARY, dir + "/quillet");
  }
  std::string Users() const { return ReadFile(dir + "/USERS.BBS"); }
  std::string Exts() const { return ReadFile(dir + "/USERSPB.BBS"); }
};

pid_t Start(const Made& m) {
  std::string proboard = "PROBOARD=" + m.dir;
  std::string link = m.dir + "/quillet";
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(m.dir.c_str()) != 0) _exit(120);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    char* argv[] = {const_cast<char*>(link.c_str()), const_cast<char*>("V"), nullptr};
    char* envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>(proboard.c_str()),
                    const_cast<char*>("TERM=dumb"), const_cast<char*>("TZ=UTC"), nullptr};
    execve(link.c_str(), argv, envp);
    _exit(122);
  }
  return pid;
}

// Waits for the program; its exit code, or minus the signal that ended it.
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : -1000;
}

// Starts a pass and kills it after `wait`; true when the kill ended it.
bool KillAfter(const Made& m, std::chrono::microseconds wait) {
  pid_t pid = Start(m);
  std::this_thread::sleep_for(wait);
  kill(pid, SIGKILL);
  return Wait(pid) == -SIGKILL;
}

// Starts a pass and kills it once the backup exists and the new USERS.BBS
// holds `bytes`: a moment by the pass's progress, whatever the machine's load.
bool KillAtProgress(const Made& m, uint64_t bytes) {
  pid_t pid = Start(m);
  std::error_code ec;
  while (true) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;  // finished first
    if (std::filesystem::exists(m.dir + "/USERS.BAK", ec)) {
      auto size = std::filesystem::file_size(m.dir + "/USERS.BBS", ec);
      if (!ec && size >= bytes) break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  kill(pid, SIGKILL);
  return Wait(pid) == -SIGKILL;
}

TEST(KilledBinary, RandomKillsOfALargePassRecover) {
  const int users = Long() ? 100000 : 20000;
  const int trials = Long() ? 40 : 12;
  int day = Today();
  // The kill moments are spread over the fastest of a few clean passes: on a
  // busy machine (tests run in parallel) one pass alone may take far longer
  // than the ones that follow, and the kills would then miss them.
  std::string cleanUsers, cleanExts;
  auto took = std::chrono::microseconds::max();
  for (int i = 0; i < 3; ++i) {
    Made reference(users);
    auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(Wait(Start(reference)), 0);
    took = std::min(took, std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - begin));
    cleanUsers = reference.Users();
    cleanExts = reference.Exts();
  }

  std::mt19937 gen(20261222);
  std::uniform_int_distribution<int64_t> moment(0, took.count() * 9 / 10);
  std::uniform_int_distribution<uint64_t> progress(0, cleanUsers.size());
  int killed = 0, killedTwice = 0, identical = 0;
  for (int t = 0; t < trials; ++t) {
    SCOPED_TRACE("trial " + std::to_string(t));
    Made m(users);
    // Kills by the clock reach the start and the end of the pass; kills by
    // its progress land inside it however loaded the machine is.
    if (t % 3 == 0) {
      killed += KillAfter(m, std::chrono::microseconds(moment(gen)));
    } else {
      killed += KillAtProgress(m, progress(gen));
    }
    // Every other trial kills the recovering pass too.
    if (t % 2 == 1) killedTwice += KillAfter(m, std::chrono::microseconds(moment(gen)));
    ASSERT_EQ(Wait(Start(m)), 0);
    if (Today() != day) GTEST_SKIP() << "the date changed during the test";
    bool same =
        m.Users() == cleanUsers && m.Exts() == cleanExts && !FileExists(m.dir + "/QUILLET.RUN");
    EXPECT_TRUE(same);
    identical += same;
  }
  std::cout << "SIGKILL of the real program, " << users << " users (a clean pass "
            << took.count() / 1000 << " ms): " << trials << " runs, " << killed
            << " ended by the kill, " << killedTwice << " recoveries killed too, " << identical
            << " identical after recovery\n";
  EXPECT_GT(killed, trials / 2);
}

}  // namespace
}  // namespace quillet::testing

#endif  // _WIN32
