#include "platform/user_break.h"

#include <signal.h>

namespace quillet {

namespace {

// Every signal whose default would end the process on the spot that comes
// from outside it: a user, a session, a limit, a timer, a power daemon, any
// program that sends one. The live user files are whole at every moment
// anyway; as a break the pass ends with its report and takes away its own
// files. SIGPIPE is the console's (a failed write); SIGKILL and SIGSTOP
// cannot be caught; the signals of a fault in the process itself (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) keep their default,
// since nothing after such a fault can be trusted to run.
constexpr int kBreakSignals[] = {
    SIGINT,    SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGXCPU, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

void OnBreakSignal(int) {
  RequestBreak();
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
  for (int sig : kBreakSignals) sigaction(sig, &action, nullptr);
#ifdef SIGRTMIN
  // The real-time signals end a process by default too; their range is
  // known only when the program runs.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &action, nullptr);
#endif
  // A write past `ulimit -f` then fails with EFBIG instead of killing the
  // process, and the run ends with 101 and its undo.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace quillet
