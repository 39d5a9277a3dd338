#include "platform/user_break.h"

#include <signal.h>

#include <atomic>

namespace quillet {

namespace {

// Set from a signal handler, so it must be a lock-free atomic.
std::atomic<bool> breakPending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnBreakSignal(int) {
  breakPending.store(true);
}

}  // namespace

void InstallBreakHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnBreakSignal;
  sigemptyset(&action.sa_mask);
  // Calls are not restarted: a call that waits (a stalled device, a pipe
  // nobody reads) must end at a break, or only SIGKILL could stop the run.
  // The platform retries a cut call when no break is pending.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void RequestBreak() {
  breakPending.store(true);
}

bool TakeBreak() {
  return breakPending.exchange(false);
}

bool BreakPending() {
  return breakPending.load();
}

}  // namespace quillet
