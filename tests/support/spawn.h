#ifndef QUILLET_TESTS_SUPPORT_SPAWN_H_
#define QUILLET_TESTS_SUPPORT_SPAWN_H_

// Programs started in the background, waited for and killed: spawn.cpp on
// POSIX systems, win32_spawn.cpp on Windows.

#ifndef _WIN32
#include <signal.h>
#include <sys/types.h>
#endif

#include <string>
#include <vector>

namespace quillet::testing {

#ifdef _WIN32
using Process = void*;  // the process's handle
// What WaitFor gives for a process that Kill ended: as a SIGKILL on POSIX.
inline constexpr int kKilled = -9;
#else
using Process = pid_t;
inline constexpr int kKilled = -SIGKILL;
#endif

// How to start a program in the background.
struct SpawnSpec {
  std::vector<std::string> argv;         // argv[0] is the program's path
  std::string cwd;                       // the test's own when empty
  std::vector<std::string> environment;  // exactly these NAME=value strings
  std::string output;  // standard output and error go here; the null device when empty
#ifndef _WIN32
  int umask = -1;  // the process's umask, when not -1
  int uid = -1;    // user and group to run as (root only), when not -1
  int gid = -1;
  int waitFd = -1;  // when set, the child reads one byte from it before it starts the program
  long long fileSizeLimit = -1;  // the program's `ulimit -f` in bytes, when not -1
  // Descriptors the child takes as its standard input, output and error in
  // place of /dev/null and `output`, when not -1. The child keeps every
  // descriptor of the test that is not close-on-exec: mark the test's ends so.
  int stdinFd = -1;
  int stdoutFd = -1;
  int stderrFd = -1;
#endif
};

// Starts the program (a process that cannot be waited for when it could
// not be started).
Process Spawn(const SpawnSpec& spec);
// Waits for the process: its exit code, or minus the signal that ended it.
int WaitFor(Process process);
// Whether the process has ended, without waiting; when it has, its code (as
// WaitFor gives it) is in `*code` and it must not be waited for again.
bool Ended(Process process, int* code);
// Ends the process on the spot (SIGKILL; TerminateProcess on Windows).
void Kill(Process process);

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_SPAWN_H_
