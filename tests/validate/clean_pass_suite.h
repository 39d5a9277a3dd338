#ifndef QUILLET_TESTS_VALIDATE_CLEAN_PASS_SUITE_H_
#define QUILLET_TESTS_VALIDATE_CLEAN_PASS_SUITE_H_

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "support/bbs_tree.h"
#include "support/fault_env.h"
#include "validate/board.h"
#include "validate/harness.h"
#include "validate/marker.h"
#include "validate/outcome.h"

namespace quillet::testing {

// What the pass after a fault gave: its outcome against the clean pass, and
// its exit code.
struct Recovery {
  Outcome outcome = kIdentical;
  int code = 0;

  // For EXPECT_TRUE: success, or what went wrong.
  ::testing::AssertionResult AsAssertion() const {
    if (outcome == kIdentical) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure() << OutcomeName(outcome);
    if (outcome == kRerunFailed) failure << " (it ended with " << code << ")";
    return failure;
  }
};

// A suite that tries faults at the operations of one clean pass over a board
// of its choosing. The board, the files the clean pass leaves and the
// operations it makes are made once per suite: the derived suite's
// SetUpTestSuite calls RecordCleanPassOver with its board.
class CleanPassSuite : public ::testing::Test {
 protected:
  static void RecordCleanPassOver(Board b) {
    board = new Board(std::move(b));
    clean = new Files;
    seen = new std::vector<FaultEnv::Seen>;
    RecordCleanPass(*board, clean, seen);
  }
  static void TearDownTestSuite() {
    delete board;
    delete clean;
    delete seen;
    board = nullptr;
    clean = nullptr;
    seen = nullptr;
  }

  // Runs `quillet V` in-process on `env`, which reaches the files of `tree`:
  // it must end with 0 and leave the user files of the clean pass and no
  // marker. The env is the suite's to choose (the tree's own, a model of the
  // disk, one that watches every operation).
  static Recovery RerunOn(Env& env, const BbsTree& tree) {
    int code = RunProgram(env, {"V"}).code;
    if (code != 0) return {kRerunFailed, code};
    Files got = NewFiles(tree);
    if (got.users != clean->users) return {kUsersDiffer, code};
    if (got.exts != clean->exts) return {kExtsDiffer, code};
    if (FileExists(tree.UserFile(std::string(kMarkerName)))) return {kMarkerLeft, code};
    if (got.journal != clean->journal) return {kJournalDiffers, code};
    return {kIdentical, code};
  }

  static inline Board* board = nullptr;
  static inline Files* clean = nullptr;
  static inline std::vector<FaultEnv::Seen>* seen = nullptr;
};

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_VALIDATE_CLEAN_PASS_SUITE_H_
