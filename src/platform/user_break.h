#ifndef QUILLET_PLATFORM_USER_BREAK_H_
#define QUILLET_PLATFORM_USER_BREAK_H_

namespace quillet {

// Remembers every signal from outside that would end the process (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGXCPU, SIGUSR1, SIGUSR2, SIGPROF,
// SIGVTALRM, SIGPWR, SIGIO, SIGSTKFLT, the real-time signals; on Windows the
// console's Ctrl-C, Ctrl-Break, close, logoff and shutdown) instead of
// dying, so the run can end through its normal end path at the next console
// operation; a system call that waits is cut short by them (its failure is
// the break). SIGXFSZ is ignored: a write past the file-size limit fails
// with EFBIG, a disk write error like a full disk.
void InstallBreakHandlers();
// Marks a break as pending (the signal handler, and tests).
void RequestBreak();
// Returns true and clears the mark when a break is pending.
bool TakeBreak();
// Returns true when a break is pending, leaving the mark.
bool BreakPending();

// From here on, until ReleaseBreaks, a break is remembered but not taken:
// TakeBreak and BreakPending answer false and a cut system call is tried
// again. The report of an ending run calls it first, so a second Ctrl-C
// cannot cut the report or the undo short.
void HoldBreaks();
// True while breaks are held: the run is ending and reports.
bool BreaksHeld();
// Ends a hold, forgetting the breaks that came during it (they were meant
// for the run that was ending); the start of a run calls it.
void ReleaseBreaks();

}  // namespace quillet

#endif  // QUILLET_PLATFORM_USER_BREAK_H_
