// Power lost at every file operation of a pass, and of the pass that resumes
// after one: what was not synced may be lost (file data, directory entries,
// both, or neither). After each loss each live name holds the old or the new
// file byte for byte and no backup is an incomplete file; then the next
// `quillet V` must give the files of one clean pass. Each point runs in a
// child process of its own. Unlike a kill, a power loss takes back what the
// page cache held, so a sync left out shows here. QUILLET_LONG=1 takes a
// larger board.

#ifndef _WIN32

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "live_files.h"
#include "pool.h"
#include "support/power_loss_env.h"
#include "validate/board.h"
#include "validate/clean_pass_suite.h"
#include "validate/harness.h"
#include "validate/outcome.h"

namespace quillet::testing {
namespace {

// The disk under the model. While the power goes, a file the loss takes
// away is moved out of the tree's directories instead of being deleted, so
// that its number stays taken while the loss makes the surviving files
// anew. A real disk gives a file that comes back after a loss the number
// it had; the model makes it anew, and were it handed the number just
// freed by the file it replaces, the next pass would take it for the file
// its commit record names.
class KeepNumbers final : public EnvWrapper {
 public:
  KeepNumbers(Env* target, std::string lost) : EnvWrapper(target), lost_(std::move(lost)) {}
  Code Delete(const std::string& path) override {
    if (!losing) return target()->Delete(path);
    EntryInfo e;
    if (Code code = target()->Inspect(path, &e)) return code;
    if (!e.exists) return kFileNotFound;
    std::error_code ec;
    std::filesystem::create_directories(lost_, ec);
    std::string to;
    do {
      to = lost_ + "/" + std::to_string(++n_);
    } while (std::filesystem::exists(to, ec));
    return target()->Rename(path, to);
  }
  bool losing = false;

 private:
  std::string lost_;
  int n_ = 0;
};

// A pass on `tree` that loses power at its `at`th file operation (that
// operation and every later one do nothing; a write there is torn), the
// files then left as `loss` says. False when the pass had fewer operations.
bool PassLosingPowerAt(const BbsTree& tree, int at, Loss loss) {
  auto base = tree.MakeEnv();
  KeepNumbers disk(base.get(), tree.root() + "/lost");
  PowerLossEnv model(&disk);
  FaultEnv env(&model);
  env.crashAt = at;
  env.tearWrites = true;
  RunProgram(env, {"V"});
  disk.losing = true;
  EXPECT_EQ(model.LosePower(loss), kOk);
  return env.crashed();
}

class PowerLoss : public CleanPassSuite {
 protected:
  static void SetUpTestSuite() { RecordCleanPassOver(MakeBoard(Long() ? 60 : 9)); }

  static Files Old() { return {Bytes(board->users), Bytes(board->exts)}; }

  // After the losses: each live name whole, no incomplete backup, and the
  // next pass gives the files of a clean one.
  static int Recovers(const BbsTree& tree) {
    if (int crash = AfterCrash(tree.userDir(), Old(), *clean)) return crash;
    auto base = tree.MakeEnv();
    PowerLossEnv env(base.get());  // no waiting for the real disk
    return RerunOn(env, tree).outcome;
  }

  // Where a first power loss is worth resuming from: right at the start,
  // and right after each sync, where what is on disk changes, with
  // everything unsynced lost; and right after each step that changes the
  // names of the user directory (a new file made, a second name, a file put
  // in place, a backup, the commit record made or removed), with its entry
  // kept and unsynced data lost, so that the resuming pass meets each name
  // step's state.
  static std::vector<std::pair<int, Loss>> FirstLosses() {
    std::vector<std::pair<int, Loss>> points = {{1, Loss::kDropAll}};
    for (size_t i = 0; i < seen->size(); ++i) {
      const FaultEnv::Seen& s = (*seen)[i];
      int after = static_cast<int>(i + 2);
      if (s.op == Op::kSync) points.emplace_back(after, Loss::kDropAll);
      bool names =
          s.op == Op::kCreate || s.op == Op::kLink || s.op == Op::kRename || s.op == Op::kDelete;
      bool userDir = UpperCase(s.path).find("USERS") != std::string::npos ||
                     s.path.find(kMarkerName) != std::string::npos;
      if (names && userDir) points.emplace_back(after, Loss::kDropData);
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
    if (!PassLosingPowerAt(tree, points[i].first, points[i].firstLoss)) return int{kNotReached};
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
  // After a first loss that kept the entries of a name step, the second
  // loss keeps its entries too: the model makes a file that a loss of
  // entries brings back anew, under another number and change time, where
  // a disk gives back the very file; once one new file is in place, the
  // next pass would meet a board no disk can leave.
  std::vector<std::pair<int, Loss>> firsts = FirstLosses();
  for (size_t f = 0; f < firsts.size(); ++f) {
    for (int at = 1 + static_cast<int>(f) % stride; at <= longest; at += stride) {
      for (Loss loss : kLosses) {
        bool entriesLost = loss == Loss::kDropAll || loss == Loss::kDropEntries;
        if (firsts[f].second == Loss::kDropData && entriesLost) continue;
        points.push_back({firsts[f].first, firsts[f].second, at, loss});
      }
    }
  }
  std::vector<int> results = RunInChildren(points.size(), [&](size_t i) {
    const Point& p = points[i];
    BbsTree tree;
    Install(tree, *board);
    if (!PassLosingPowerAt(tree, p.first, p.firstLoss)) return int{kNotReached};
    if (int crash = AfterCrash(tree.userDir(), Old(), *clean)) return crash;
    if (!PassLosingPowerAt(tree, p.second, p.loss)) return int{kNotReached};
    return Recovers(tree);
  });
  Report(
      "Power lost (everything unsynced lost after a sync, unsynced data lost after a "
      "name step), then in the resuming pass:",
      points, results);
}

}  // namespace
}  // namespace quillet::testing

#endif  // _WIN32
