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
  // Restarted calls: a break waits for the next console operation, it does
  // not fail the file operation under way.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void RequestBreak() {
  breakPending.store(true);
}

bool TakeBreak() {
  return breakPending.exchange(false);
}

}  // namespace quillet
