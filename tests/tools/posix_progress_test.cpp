// The progress line on real descriptors: a pseudo-terminal gets it, a pipe
// never does.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "bbsfile/progress.h"

namespace quillet::testing {
namespace {

using bbsfile::FdTerminal;
using bbsfile::Progress;

uint64_t fakeNow = 0;
uint64_t FakeClock() {
  return fakeNow;
}

// Whatever `fd` holds to be read now, without waiting for more.
std::string Pending(int fd) {
  std::string got;
  char buf[512];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) != 1 || !(p.revents & POLLIN)) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// The work a command does, stepped with the clock moved by a second each
// time, on the descriptor the line would go to.
void Work(int fd) {
  auto terminal = FdTerminal(fd, FakeClock);
  Progress p("reading users", 3, nullptr, *terminal);
  for (uint64_t i = 1; i <= 3; ++i) {
    fakeNow += 1000;
    p.Step(i);
  }
}

TEST(PosixProgress, ATerminalGetsTheLineAndAPipeNothing) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    if (master >= 0) close(master);
    GTEST_SKIP() << "no pseudo-terminal here";
  }
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  Work(slave);
  std::string shown = Pending(master);
  EXPECT_NE(shown.find("bbsfile: reading users 3 of 3 (100%)"), std::string::npos) << shown;
  EXPECT_EQ(shown.back(), '\r') << "wiped at the end";
  close(slave);
  close(master);

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  Work(pipeFds[1]);
  close(pipeFds[1]);
  EXPECT_EQ(Pending(pipeFds[0]), "");
  close(pipeFds[0]);
}

}  // namespace
}  // namespace quillet::testing
