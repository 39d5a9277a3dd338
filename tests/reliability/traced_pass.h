#ifndef QUILLET_TESTS_RELIABILITY_TRACED_PASS_H_
#define QUILLET_TESTS_RELIABILITY_TRACED_PASS_H_

// The real program held by the test at each of its system calls (ptrace(2),
// Linux only), so that a moment named by what the user directory holds
// (the commit record there, a new file begun, a backup made) is met
// exactly, however fast the disk: at each stop nothing of the program moves
// while the test looks at the files, and the test may end it there, change
// a file and let it go on, or let it run. A pass makes a few hundred system
// calls, so the watch costs little.

#include <functional>
#include <string>

#include "support/spawn.h"

#ifdef __linux__
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>
#endif

namespace quillet::testing {

#ifdef __linux__

class TracedPass {
 public:
  // Starts the program of `spec` (its argv, directory, environment and
  // output; nothing else of a SpawnSpec is taken) held before its first
  // instruction.
  explicit TracedPass(const SpawnSpec& spec) {
    std::vector<char*> argv = Pointers(spec.argv);
    std::vector<char*> envp = Pointers(spec.environment);
    std::string output = spec.output.empty() ? "/dev/null" : spec.output;
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls from here on.
      if (!spec.cwd.empty() && chdir(spec.cwd.c_str()) != 0) _exit(120);
      int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
      int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (in < 0 || out < 0) _exit(121);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kNoTrace);
      execve(argv[0], argv.data(), envp.data());
      _exit(122);
    }
    if (pid_ < 0) return;
    // The exec stops a traced program before it runs.
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return;
    if (!WIFSTOPPED(status)) {
      ended_ = true;
      code_ = CodeOf(status);
      return;
    }
    // The program dies with the test, and the stops at its system calls
    // are told from its signals.
    long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL;
    started_ = ptrace(PTRACE_SETOPTIONS, pid_, nullptr, options) == 0;
    if (!started_) Kill();
  }
  TracedPass(const TracedPass&) = delete;
  TracedPass& operator=(const TracedPass&) = delete;
  ~TracedPass() {
    if (pid_ > 0 && !ended_) Kill();
  }

  // Whether the program runs under the watch.
  bool started() const { return started_; }
  // Whether it did not because the system lets no process trace another
  // (or the test is traced itself).
  bool refused() const { return !started_ && ended_ && code_ == kNoTrace; }

  // Lets the program run until `when()` holds at one of its stops (before
  // and after each system call): true with the program held there. False
  // when it ended first, its code (as WaitFor gives it) in `*code`.
  bool RunUntil(const std::function<bool()>& when, int* code) {
    int deliver = 0;
    while (started_ && !ended_) {
      if (ptrace(PTRACE_SYSCALL, pid_, nullptr, deliver) != 0) break;
      deliver = 0;
      int status = 0;
      if (waitpid(pid_, &status, 0) != pid_) break;
      if (WIFEXITED(status) || WIFSIGNALED(status)) {
        ended_ = true;
        code_ = CodeOf(status);
        break;
      }
      if (!WIFSTOPPED(status)) continue;
      // A signal of the program's own goes on to it.
      if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
        deliver = WSTOPSIG(status);
        continue;
      }
      if (when()) return true;
    }
    *code = ended_ ? code_ : -1000;
    return false;
  }

  // Ends the held program on the spot, as SIGKILL does; its code (kKilled).
  int Kill() {
    if (pid_ <= 0 || ended_) return code_;
    kill(pid_, SIGKILL);
    return Reap();
  }

  // Lets the held program run on, no longer watched; its code once it ends.
  int Finish() {
    if (pid_ <= 0 || ended_) return code_;
    if (ptrace(PTRACE_DETACH, pid_, nullptr, 0) != 0) return Kill();
    return Reap();
  }

 private:
  // What the child ends with where it may not be traced.
  static constexpr int kNoTrace = 119;

  static std::vector<char*> Pointers(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
  }
  static int CodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : -1000;
  }
  int Reap() {
    int status = 0;
    while (waitpid(pid_, &status, 0) == pid_) {
      if (WIFEXITED(status) || WIFSIGNALED(status)) {
        ended_ = true;
        code_ = CodeOf(status);
        return code_;
      }
      // Still stopped (a detach that came at a stop of a signal): go on.
      ptrace(PTRACE_CONT, pid_, nullptr, 0);
    }
    ended_ = true;
    code_ = -1000;
    return code_;
  }

  pid_t pid_ = -1;
  bool started_ = false;
  bool ended_ = false;
  int code_ = -1000;
};

#endif  // __linux__

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_RELIABILITY_TRACED_PASS_H_
