#ifndef QUILLET_TESTS_RELIABILITY_POOL_H_
#define QUILLET_TESTS_RELIABILITY_POOL_H_

// Runs jobs in child processes, several at once: each child does one job and
// ends with its result as exit status. A job may itself fork a child that
// the program kills part way, and then look at what that child left.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace quillet::testing {

// QUILLET_LONG=1 asks for the large sweeps instead of the CI sizes.
inline bool Long() {
  const char* v = std::getenv("QUILLET_LONG");
  return v != nullptr && std::string(v) == "1";
}

// The result of a child that ended otherwise than by exiting.
inline constexpr int kChildLost = 255;

inline int StatusOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : kChildLost;
}

// Runs `job(i)` for i in [0, n) in children, and returns their results.
// Half the cores each: the suite runs several of these pools at once, and a
// child under the sanitizers holds a few hundred megabytes.
inline std::vector<int> RunInChildren(size_t n, const std::function<int(size_t)>& job) {
  std::vector<int> results(n, kChildLost);
  size_t width = std::max(2u, std::thread::hardware_concurrency() / 2);
  std::map<pid_t, size_t> running;
  size_t next = 0;
  std::fflush(nullptr);
  while (next < n || !running.empty()) {
    while (next < n && running.size() < width) {
      pid_t pid = fork();
      if (pid == 0) std::_Exit(job(next));
      if (pid < 0) break;
      running[pid] = next++;
    }
    int status = 0;
    pid_t done = wait(&status);
    if (done < 0) break;
    auto it = running.find(done);
    if (it == running.end()) continue;
    results[it->second] = StatusOf(status);
    running.erase(it);
  }
  return results;
}

// Runs `body` in a child and returns its exit status.
inline int InChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) std::_Exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return kChildLost;
  return StatusOf(status);
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_RELIABILITY_POOL_H_
