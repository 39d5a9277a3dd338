// The real program killed (SIGKILL) at moments spread over a pass, then run
// again, gives the files of one clean pass.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "board.h"

namespace quillet::testing {
namespace {

// Starts the program from the board's root, as a sysop's nightly event would:
// through a link in the board directory, with PROBOARD set, output to a file.
pid_t Start(const BbsTree& tree) {
  std::string link = tree.root() + "/quillet";
  if (!std::filesystem::exists(std::filesystem::symlink_status(link))) {
    std::filesystem::create_symlink(QUILLET_BINARY, link);
  }
  std::string proboard = "PROBOARD=" + tree.systemDir();
  std::string out = tree.root() + "/console.txt";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(tree.root().c_str()) != 0) _exit(120);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) _exit(121);
    dup2(fd, 1);
    dup2(fd, 2);
    char* argv[] = {const_cast<char*>(link.c_str()), const_cast<char*>("V"), nullptr};
    char* envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>(proboard.c_str()),
                    const_cast<char*>("TERM=dumb"), nullptr};
    execve(link.c_str(), argv, envp);
    _exit(122);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : -1000;
}

int Today() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_year * 1000 + local.tm_yday;
}

TEST(KilledProgram, RecoversAtTheNextRun) {
  int day = Today();
  Board board = MakeBoard(3000);

  BbsTree reference;
  Install(reference, board);
  auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(Wait(Start(reference)), 0) << ReadFile(reference.root() + "/console.txt");
  auto took = std::chrono::steady_clock::now() - begin;
  Files clean = NewFiles(reference);

  // Moments spread over the length of a clean pass, with a little jitter.
  std::mt19937 gen(20240601);
  const int kMoments = 8;
  int killed = 0;
  int unfinished = 0;
  for (int k = 0; k < kMoments; ++k) {
    auto spread = took * (k + 1) / (kMoments + 1);
    auto jitter = std::chrono::microseconds(gen() % 2000);
    SCOPED_TRACE("kill " + std::to_string(k));
    BbsTree tree;
    Install(tree, board);
    pid_t pid = Start(tree);
    std::this_thread::sleep_for(spread + jitter);
    kill(pid, SIGKILL);
    killed += Wait(pid) == -SIGKILL;
    unfinished += FileExists(tree.UserFile("QUILLET.RUN"));
    ASSERT_TRUE(Recoverable(tree, board, clean));
    ASSERT_EQ(Wait(Start(tree)), 0) << ReadFile(tree.root() + "/console.txt");
    if (Today() != day) GTEST_SKIP() << "the date changed during the test";
    EXPECT_TRUE(NewFiles(tree).users == clean.users);
    EXPECT_TRUE(NewFiles(tree).exts == clean.exts);
    EXPECT_FALSE(FileExists(tree.UserFile("QUILLET.RUN")));
  }
  std::cout << "killed " << killed << " of " << kMoments << " runs, " << unfinished
            << " of them inside the pass\n";
  // Most kills land inside the pass; one that came after its end proves less.
  EXPECT_GT(killed, 0);
}

}  // namespace
}  // namespace quillet::testing
