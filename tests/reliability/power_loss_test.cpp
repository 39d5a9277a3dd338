// Power lost at every file operation of a pass, and of the pass that resumes
// after one: what was not synced may be lost (file data, directory entries,
// both, or neither), then the next `quillet V` must give the files of one
// clean pass. Each point runs in a child process of its own. Unlike a kill, a power loss takes back
// what the page cache held, so a sync left out shows here. QUILLET_LONG=1 takes a larger board.

#ifndef _WIN32

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "pool.h"
#include "support/power_loss_env.h"
#include "validate/board.h"
#include "validate/clean_pass_suite.h"
#include "validate/harness.h"
#include "validate/outcome.h"

namespace quillet::testing {
namespace {

class PowerLoss : public CleanPassSuite {
 protected:
  static void SetUpTestSuite() { RecordCleanPassOver(MakeBoard(Long() ? 60 : 9)); }

  // After the losses: a complete copy of each user file, and the next pass
  // gives the files of a clean one.
  static int Recovers(const BbsTree& tree) {
    if (!Recoverable(tree, *board, *clean)) return kNoCompleteCopy;
    auto base = tree.MakeEnv();
    PowerLossEnv env(base.get());  // no waiting for the real disk
    return RerunOn(env, tree).outcome;
  }

  // Where a first power loss is worth resuming from: right after each sync,
  // where what is on disk changes, and right at the start.
  static std::vector<int> AfterEachSync() {
    std::vector<int> points = {1};
    for (size_t i = 0; i < seen->size(); ++i) {
      if ((*seen)[i].op == Op::kSync) points.push_back(static_cast<int>(i + 2));
    }
    return points;
  }
};

struct Point {
  int first;  // operation of the pass where power is lost
  Loss firstLoss;
  int second;  // of the resuming pass (0: none)
  Loss loss;
};

std::string Describe(const Point& p) {
  std::string s =
      "power lost at operation " + std::to_string(p.first) + ", " + LossName(p.firstLoss);
  if (p.second != 0) {
    s += ", then at operation " + std::to_string(p.second) + " of the resuming pass, " +
         LossName(p.loss);
  }
  return s;
}

void Report(const std::string& title, const std::vector<Point>& points,
            const std::vector<int>& results) {
  std::map<Loss, std::pair<int, int>> tally;  // tried, identical
  for (size_t i = 0; i < points.size(); ++i) {
    if (results[i] == kNotReached) continue;
    Loss loss = points[i].second != 0 ? points[i].loss : points[i].firstLoss;
    ++tally[loss].first;
    tally[loss].second += results[i] == kIdentical;
    EXPECT_EQ(results[i], kIdentical) << Describe(points[i]) << ": " << OutcomeName(results[i]);
  }
  std::cout << title << "\n";
  for (const auto& [loss, cell] : tally) {
    std::cout << "  " << LossName(loss) << ": " << cell.first << " points, " << cell.second
              << " identical after recovery\n";
  }
}

TEST_F(PowerLoss, AtEveryOperationOfAPass) {
  std::vector<Point> points;
  for (size_t i = 0; i < seen->size(); ++i) {
    for (Loss loss : kLosses) points.push_back({static_cast<int>(i + 1), loss, 0, loss});
  }
  std::vector<int> results = RunInChildren(points.size(), [&](size_t i) {
    BbsTree tree;
    Install(tree, *board);
    if (!PassLosingPower(tree, points[i].first, points[i].firstLoss)) return int{kNotReached};
    return Recovers(tree);
  });
  for (int r : results) EXPECT_NE(r, kNotReached);
  Report("Power lost in a pass (" + std::to_string(seen->size()) + " operations):", points,
         results);
}

TEST_F(PowerLoss, AtEveryOperationOfAResumingPass) {
  // A resuming pass is no longer than a clean one plus its own marker work;
  // points past its end are not reached and not counted.
  // Every fourth operation from a first one that moves with the first loss,
  // so that over the first losses every operation is met (QUILLET_LONG=1:
  // every operation after every first loss).
  std::vector<Point> points;
  const int longest = static_cast<int>(seen->size()) + 8;
  const int stride = Long() ? 1 : 4;
  std::vector<int> firsts = AfterEachSync();
  for (size_t f = 0; f < firsts.size(); ++f) {
    for (int at = 1 + static_cast<int>(f) % stride; at <= longest; at += stride) {
      for (Loss loss : kLosses) points.push_back({firsts[f], Loss::kDropAll, at, loss});
    }
  }
  std::vector<int> results = RunInChildren(points.size(), [&](size_t i) {
    BbsTree tree;
    Install(tree, *board);
    if (!PassLosingPower(tree, points[i].first, points[i].firstLoss)) return int{kNotReached};
    if (!PassLosingPower(tree, points[i].second, points[i].loss)) return int{kNotReached};
    return Recovers(tree);
  });
  Report("Power lost with everything unsynced lost, then in the resuming pass:", points, results);
}

}  // namespace
}  // namespace quillet::testing

#endif  // _WIN32
