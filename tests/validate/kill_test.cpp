// The real program killed (SIGKILL) at moments spread over a pass, then run
// again, gives the files of one clean pass.

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

#ifdef _WIN32
using Process = HANDLE;
// TerminateProcess ends a process on the spot, as SIGKILL does, with this code.
constexpr DWORD kKillCode = 0xDEAD;
constexpr int kKilled = -9;

// Starts the program from the board's root, as a sysop's nightly event would:
// a copy in the board directory, with PROBOARD set, output to a file.
Process Start(const BbsTree& tree) {
  std::string program = tree.root() + "\\quillet.exe";
  if (!std::filesystem::exists(program)) std::filesystem::copy_file(QUILLET_BINARY, program);
  std::string out = tree.root() + "\\console.txt";
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE file = CreateFileA(out.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inherit, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = file;
  si.hStdError = file;
  std::string environment = "PROBOARD=" + tree.systemDir() + '\0' + '\0';
  std::string line = "\"" + program + "\" V";
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                environment.data(), tree.root().c_str(), &si, &pi);
  CloseHandle(file);
  if (!started) return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

int Wait(Process process) {
  if (process == nullptr) return -1000;
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code == kKillCode ? kKilled : static_cast<int>(code);
}

void Kill(Process process) {
  TerminateProcess(process, kKillCode);
}

int Today() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &t);
  return local.tm_year * 1000 + local.tm_yday;
}
#else
using Process = pid_t;
constexpr int kKilled = -SIGKILL;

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

void Kill(Process pid) {
  kill(pid, SIGKILL);
}
#endif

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
    Process pid = Start(tree);
    std::this_thread::sleep_for(spread + jitter);
    Kill(pid);
    killed += Wait(pid) == kKilled;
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
