#ifndef QUILLET_TESTS_SUPPORT_SPAWN_H_
#define QUILLET_TESTS_SUPPORT_SPAWN_H_

#ifndef _WIN32

#include <sys/types.h>

#include <string>
#include <vector>

namespace quillet::testing {

// How to start a program in the background (POSIX only).
struct SpawnSpec {
  std::vector<std::string> argv;
  std::string cwd;                       // the test's own when empty
  std::vector<std::string> environment;  // exactly these NAME=value strings
  std::string output;                    // standard output and error go here; /dev/null when empty
  int umask = -1;                        // the process's umask, when not -1
  int uid = -1;                          // user and group to run as (root only), when not -1
  int gid = -1;
  int waitFd = -1;  // when set, the child reads one byte from it before it starts the program
};

// Starts the program; its process id.
pid_t Spawn(const SpawnSpec& spec);
// Waits for the process: its exit code, or minus the signal that ended it.
int WaitFor(pid_t pid);

}  // namespace quillet::testing

#endif  // _WIN32

#endif  // QUILLET_TESTS_SUPPORT_SPAWN_H_
