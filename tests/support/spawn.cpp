// Spawn and friends on POSIX systems (win32_spawn.cpp is the Windows one).

#ifndef _WIN32

#include "support/spawn.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace quillet::testing {

namespace {

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Makes `from` the child's descriptor `to`, open across the exec.
void Take(int from, int to) {
  if (from == to) {
    fcntl(to, F_SETFD, 0);
  } else {
    dup2(from, to);
  }
}

int CodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : -1000;
}

}  // namespace

pid_t Spawn(const SpawnSpec& spec) {
  std::vector<char*> argv = Pointers(spec.argv);
  std::vector<char*> envp = Pointers(spec.environment);
  std::string output = spec.output.empty() ? "/dev/null" : spec.output;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  // Only async-signal-safe calls from here on.
  if (!spec.cwd.empty() && chdir(spec.cwd.c_str()) != 0) _exit(120);
  // Close-on-exec: the program keeps them only as its standard descriptors.
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) _exit(121);
  Take(spec.stdinFd >= 0 ? spec.stdinFd : in, 0);
  Take(spec.stdoutFd >= 0 ? spec.stdoutFd : out, 1);
  Take(spec.stderrFd >= 0 ? spec.stderrFd : out, 2);
  if (spec.umask >= 0) umask(static_cast<mode_t>(spec.umask));
  if (spec.fileSizeLimit >= 0) {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(spec.fileSizeLimit);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  if (spec.gid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(spec.gid)) != 0)) {
    _exit(123);
  }
  if (spec.uid >= 0 && setuid(static_cast<uid_t>(spec.uid)) != 0) _exit(124);
  if (spec.waitFd >= 0) {
    char go = 0;
    if (read(spec.waitFd, &go, 1) != 1) _exit(125);
    close(spec.waitFd);
  }
  execve(argv[0], argv.data(), envp.data());
  _exit(122);
}

int WaitFor(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1000;
  return CodeOf(status);
}

bool Ended(pid_t pid, int* code) {
  int status = 0;
  if (pid <= 0) {
    *code = -1000;
    return true;
  }
  pid_t got = waitpid(pid, &status, WNOHANG);
  if (got == 0) return false;
  // A process that cannot be waited for will not end either.
  *code = got == pid ? CodeOf(status) : -1000;
  return true;
}

void Kill(pid_t pid) {
  // Never 0 or -1: those would name the test's group or every process.
  if (pid > 0) kill(pid, SIGKILL);
}

}  // namespace quillet::testing

#endif  // _WIN32
