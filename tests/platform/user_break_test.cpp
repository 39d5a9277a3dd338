#include "platform/user_break.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace quillet {
namespace {

TEST(UserBreak, TakeClearsTheMark) {
  while (TakeBreak()) {
  }
  EXPECT_FALSE(TakeBreak());
  RequestBreak();
  RequestBreak();
  EXPECT_TRUE(TakeBreak());
  EXPECT_FALSE(TakeBreak());
}

// The signals are remembered, and the process lives on to end its run.
TEST(UserBreak, SignalsMarkABreak) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no SIGINT or SIGTERM to send; Ctrl-C reaches a console handler";
#else
  struct sigaction oldInt, oldTerm;
  sigaction(SIGINT, nullptr, &oldInt);
  sigaction(SIGTERM, nullptr, &oldTerm);
  while (TakeBreak()) {
  }
  InstallBreakHandlers();
  for (int sig : {SIGINT, SIGTERM}) {
    ASSERT_EQ(raise(sig), 0);
    EXPECT_TRUE(TakeBreak()) << sig;
    EXPECT_FALSE(TakeBreak()) << sig;
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
#endif
}

}  // namespace
}  // namespace quillet
