// The console of an ending run never waits for ever on a reader that has
// stopped reading: the report and the undo must go on with breaks held.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/user_break.h"

namespace {

using quillet::Console;

// Fills the pipe's buffer so the next write to it would wait.
void FillPipe(int writeEnd) {
  int flags = fcntl(writeEnd, F_GETFL);
  fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK);
  char block[4096] = {};
  while (write(writeEnd, block, sizeof block) > 0) {
  }
  fcntl(writeEnd, F_SETFL, flags);
}

// Runs `body` in a child whose standard output is a full pipe nobody reads;
// returns its exit status, or -1 when it was still waiting after `limit`.
int InChildOnAFullPipe(void (*body)(), std::chrono::seconds limit) {
  int fds[2];
  if (pipe(fds) != 0) return -2;
  FillPipe(fds[1]);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    body();
    _exit(0);
  }
  close(fds[1]);
  auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(fds[0]);
      return -1;
    }
    usleep(20000);
  }
  close(fds[0]);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

void WriteTheReportWhileEnding() {
  quillet::HoldBreaks();
  std::unique_ptr<Console> con = quillet::NewSystemConsole();
  con->Write("! 05 Mar 14:03:09 QLET Fatal Error: #101: Disk write error");
  con->LineEnd();
  con->Finish();
  // Reached: the console gave up on the reader, and said nothing to end the run.
  _exit(7);
}

TEST(EndingConsole, GivesUpOnAReaderThatDoesNotRead) {
  EXPECT_EQ(InChildOnAFullPipe(WriteTheReportWhileEnding, std::chrono::seconds(30)), 7);
}

}  // namespace
