#ifndef QUILLET_PLATFORM_USER_BREAK_H_
#define QUILLET_PLATFORM_USER_BREAK_H_

namespace quillet {

// Remembers SIGINT and SIGTERM instead of dying, so the run can end through
// its normal end path at the next console operation; a system call that
// waits is cut short by them (its failure is the break).
void InstallBreakHandlers();
// Marks a break as pending (the signal handler, and tests).
void RequestBreak();
// Returns true and clears the mark when a break is pending.
bool TakeBreak();
// Returns true when a break is pending, leaving the mark.
bool BreakPending();

}  // namespace quillet

#endif  // QUILLET_PLATFORM_USER_BREAK_H_
