#ifndef QUILLET_TESTS_SUPPORT_TEMP_ENV_TEST_H_
#define QUILLET_TESTS_SUPPORT_TEMP_ENV_TEST_H_

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace quillet::testing {

// A test of the system's file layer: a fresh directory, `root`, and a test
// file layer working in it, both made anew for every test.
class TempEnvTest : public ::testing::Test {
 protected:
  TempDir root;
  TestEnv env{root.path()};
};

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_TEMP_ENV_TEST_H_
