#ifndef _WIN32

#include "support/spawn.h"

#include <fcntl.h>
#include <grp.h>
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
  int in = open("/dev/null", O_RDONLY);
  int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) _exit(121);
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  if (spec.umask >= 0) umask(static_cast<mode_t>(spec.umask));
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
  if (waitpid(pid, &status, 0) != pid) return -1000;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : -1000;
}

}  // namespace quillet::testing

#endif  // _WIN32
