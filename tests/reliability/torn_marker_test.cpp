// A crash that cuts the marker inside one of its lines, then a resuming pass
// that fails or is killed at one of its operations, then a pass to the end:
// the user files of one clean pass. A cut line claims nothing, and the name
// that the resuming pass appends must stand on a line of its own, or a
// second crash would find the backup not called complete and rename an
// incomplete live file over it. Each point runs in a child of its own.

#ifndef _WIN32

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pool.h"
#include "support/fault_env.h"
#include "validate/board.h"
#include "validate/clean_pass_suite.h"
#include "validate/harness.h"
#include "validate/marker.h"
#include "validate/outcome.h"

namespace quillet::testing {
namespace {

// One write to the marker in a clean pass: its place in the sequence of
// operations and the marker's bytes before and after it.
struct MarkerWrite {
  int at;
  std::string before;
  std::string after;
};

std::vector<MarkerWrite> MarkerWritesOf(const Board& b) {
  BbsTree tree;
  Install(tree, b);
  auto base = tree.MakeEnv();
  FaultEnv env(base.get());
  std::vector<MarkerWrite> writes;
  std::string marker;
  env.afterOp = [&](Op op) {
    if (op != Op::kWrite || env.lastPath().find(kMarkerName) == std::string::npos) return;
    std::string now = tree.ReadUserFile(std::string(kMarkerName));
    writes.push_back({env.total(), marker, now});
    marker = now;
  };
  EXPECT_EQ(RunProgram(env, {"V"}).code, 0);
  return writes;
}

// CR and LF spelt out, for messages.
std::string Visible(const std::string& s) {
  std::string out;
  for (char c : s)
    out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

struct Point {
  size_t write;  // index into the marker writes
  size_t cut;    // bytes of the marker left
  int at;        // operation of the resuming pass
  bool kill;     // killed there, else failed
};

class TornMarker : public CleanPassSuite {
 protected:
  // The smallest board with a user to validate: its files are written after
  // the marker names their backups.
  static void SetUpTestSuite() { RecordCleanPassOver(MakeBoard(3)); }
};

TEST_F(TornMarker, AResumingPassFailedOrKilledAfterAnyCutRecovers) {
  const std::vector<MarkerWrite> writes = MarkerWritesOf(*board);
  ASSERT_GE(writes.size(), 3u);

  // Every byte of every line is a cut; the resuming pass fails and is killed
  // at every third operation, from a first one that moves with the cut, so
  // that over neighbouring cuts every operation is met (QUILLET_LONG=1: at
  // every operation after every cut). Cuts inside the header lines are taken
  // around their line ends, where the marker's last byte changes meaning.
  std::vector<Point> points;
  const int longest = static_cast<int>(seen->size()) + 8;
  const int stride = Long() ? 1 : 3;
  for (size_t w = 0; w < writes.size(); ++w) {
    const std::string& after = writes[w].after;
    for (size_t cut = writes[w].before.size(); cut < after.size(); ++cut) {
      bool header = w == 0;
      bool nearLineEnd = cut == 0 || after[cut - 1] == '\r' || after[cut - 1] == '\n' ||
                         after[cut] == '\r' || cut % 16 == 0;
      if (header && !nearLineEnd && !Long()) continue;
      for (int at = 1 + static_cast<int>(cut) % stride; at <= longest; at += stride) {
        points.push_back({w, cut, at, false});
        points.push_back({w, cut, at, true});
      }
    }
  }
  std::vector<int> results = RunInChildren(points.size(), [&](size_t i) {
    const Point& p = points[i];
    BbsTree tree;
    Install(tree, *board);
    {
      // The crash came right after the marker write, which it cut.
      auto base = tree.MakeEnv();
      FaultEnv env(base.get());
      env.crashAt = writes[p.write].at + 1;
      RunProgram(env, {"V"});
      tree.WriteUserFile(std::string(kMarkerName), writes[p.write].after.substr(0, p.cut));
    }
    {
      auto base = tree.MakeEnv();
      FaultEnv env(base.get());
      if (p.kill) {
        env.crashAt = p.at;
        env.tearWrites = true;
      } else {
        env.failAtAny = p.at;
      }
      RunProgram(env, {"V"});
      if (!env.crashed() && !env.failed()) return int{kNotReached};
    }
    auto env = tree.MakeEnv();
    return int{RerunOn(*env, tree).outcome};
  });
  int tried = 0, identical = 0;
  std::set<std::pair<size_t, size_t>> cutsSeen;
  for (size_t i = 0; i < points.size(); ++i) {
    cutsSeen.insert({points[i].write, points[i].cut});
    if (results[i] == kNotReached) continue;
    ++tried;
    identical += results[i] == kIdentical;
    const Point& p = points[i];
    const std::string& bytes = writes[p.write].after;
    EXPECT_EQ(results[i], kIdentical)
        << "marker cut to \""
        << Visible(
               bytes.substr(writes[p.write].before.size(), p.cut - writes[p.write].before.size()))
        << "\" of \"" << Visible(bytes.substr(writes[p.write].before.size()))
        << "\", then operation " << p.at << " of the resuming pass "
        << (p.kill ? "killed" : "failed") << ": " << OutcomeName(results[i]);
  }
  size_t cuts = cutsSeen.size();
  std::cout << "Marker cut at " << cuts << " bytes of its " << writes.size()
            << " writes, then the resuming pass failed or killed: " << tried << " points, "
            << identical << " identical after recovery\n";
}

}  // namespace
}  // namespace quillet::testing

#endif  // _WIN32
