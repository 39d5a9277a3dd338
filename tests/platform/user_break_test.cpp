#include "platform/user_break.h"

#include <gtest/gtest.h>
#include <signal.h>

#ifdef _WIN32
#include <windows.h>

#include <chrono>

#include "platform/win32_user_break.h"
#endif

namespace quillet {
namespace {

void ClearBreaks() {
  ReleaseBreaks();
  while (TakeBreak()) {
  }
}

TEST(UserBreak, TakeClearsTheMark) {
  ClearBreaks();
  EXPECT_FALSE(TakeBreak());
  RequestBreak();
  RequestBreak();
  EXPECT_TRUE(BreakPending());
  EXPECT_TRUE(TakeBreak());
  EXPECT_FALSE(TakeBreak());
  EXPECT_FALSE(BreakPending());
}

// Once the report of an ending run has begun, breaks are not taken: the
// report and the undo go on. The next run starts without them, and counts
// its own breaks again.
TEST(UserBreak, HeldBreaksAreNotTakenAndForgottenAtRelease) {
  ClearBreaks();
  RequestBreak();  // came before the hold: held too
  HoldBreaks();
  EXPECT_FALSE(BreakPending());
  EXPECT_FALSE(TakeBreak());
  RequestBreak();
  RequestBreak();
  EXPECT_FALSE(BreakPending());
  EXPECT_FALSE(TakeBreak());
  ReleaseBreaks();
  EXPECT_FALSE(BreakPending());
  EXPECT_FALSE(TakeBreak());
  RequestBreak();
  EXPECT_TRUE(TakeBreak());
  // Without a hold, a release forgets nothing: a Ctrl-C before the run
  // began still ends it.
  RequestBreak();
  ReleaseBreaks();
  EXPECT_TRUE(TakeBreak());
}

#ifndef _WIN32
// Every signal that would end the process on the spot is remembered, and
// the process lives on to end its run; SIGXFSZ is ignored, so the write
// past the limit fails instead.
TEST(UserBreak, SignalsMarkABreak) {
  const int breaks[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGXCPU, SIGUSR1, SIGUSR2};
  const int all[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGXCPU, SIGUSR1, SIGUSR2, SIGXFSZ};
  struct sigaction old[sizeof all / sizeof all[0]];
  for (size_t i = 0; i < sizeof all / sizeof all[0]; ++i) sigaction(all[i], nullptr, &old[i]);
  ClearBreaks();
  InstallBreakHandlers();
  for (int sig : breaks) {
    ASSERT_EQ(raise(sig), 0);
    EXPECT_TRUE(TakeBreak()) << sig;
    EXPECT_FALSE(TakeBreak()) << sig;
  }
  ASSERT_EQ(raise(SIGXFSZ), 0);
  EXPECT_FALSE(TakeBreak());
  struct sigaction now;
  sigaction(SIGXFSZ, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  // Held, a signal is remembered and ignored.
  HoldBreaks();
  ASSERT_EQ(raise(SIGINT), 0);
  EXPECT_FALSE(TakeBreak());
  ClearBreaks();
  for (size_t i = 0; i < sizeof all / sizeof all[0]; ++i) sigaction(all[i], &old[i], nullptr);
}
#else
// Ctrl-C and Ctrl-Break only mark the break; a close, logoff or shutdown
// marks it and then holds the handler (after which Windows would end the
// process) while the main thread ends the run, for at most the time given.
TEST(UserBreak, ConsoleEventsMarkABreak) {
  struct Case {
    DWORD event;
    bool waits;
  };
  const Case cases[] = {
      {CTRL_C_EVENT, false},     {CTRL_BREAK_EVENT, false},   {CTRL_CLOSE_EVENT, true},
      {CTRL_LOGOFF_EVENT, true}, {CTRL_SHUTDOWN_EVENT, true},
  };
  ClearBreaks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(HandleConsoleEvent(c.event, 200));
    auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_TRUE(TakeBreak());
    EXPECT_EQ(took >= std::chrono::milliseconds(150), c.waits);
    EXPECT_LT(took, std::chrono::seconds(2));
  }
  EXPECT_FALSE(HandleConsoleEvent(99, 200));
  EXPECT_FALSE(TakeBreak());
  EXPECT_LE(kCloseWaitMs, 5000u);
}
#endif

}  // namespace
}  // namespace quillet
