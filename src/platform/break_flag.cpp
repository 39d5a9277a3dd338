// The mark of a user break and its hold, shared by both platforms; only
// what sets the mark (a signal, a console event) differs.

#include <atomic>

#include "platform/user_break.h"

namespace quillet {

namespace {

// Set from a signal handler or the console handler's own thread, so they
// must be lock-free atomics.
std::atomic<bool> breakPending{false};
std::atomic<bool> breaksHeld{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void RequestBreak() {
  breakPending.store(true);
}

bool TakeBreak() {
  if (breaksHeld.load()) return false;
  return breakPending.exchange(false);
}

bool BreakPending() {
  return !breaksHeld.load() && breakPending.load();
}

void HoldBreaks() {
  breaksHeld.store(true);
}

bool BreaksHeld() {
  return breaksHeld.load();
}

void ReleaseBreaks() {
  if (breaksHeld.exchange(false)) breakPending.store(false);
}

}  // namespace quillet
