#include "platform/user_break.h"

#include <signal.h>

namespace quillet {

namespace {

// Every signal whose default would end the process on the spot, leaving a
// pass half done, that a user, a session or a limit sends. SIGPIPE is the
// console's (a failed write); SIGKILL and SIGSTOP cannot be caught.
constexpr int kBreakSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                 SIGALRM, SIGXCPU, SIGUSR1, SIGUSR2};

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
  // A write past `ulimit -f` then fails with EFBIG instead of killing the
  // process, and the run ends with 101 and its undo.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace quillet
