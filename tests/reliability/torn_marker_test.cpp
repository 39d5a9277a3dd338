// The commit record cut by a crash at any of its bytes, with the pass's new
// files still under their own names or already in place. A record cut
// short was never acted on: the next pass takes away what the cut pass
// left under names of its own and makes a clean pass from the live files.
// A whole one makes the next pass finish the cut pass first. Then the same
// with the resuming pass failed or killed at its operations, watched at
// every one, then a pass to the end: the user files of one clean pass.
// Each point runs in a child of its own.

#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "live_files.h"
#include "pool.h"
#include "support/fault_env.h"
#include "validate/board.h"
#include "validate/clean_pass_suite.h"
#include "validate/harness.h"
#include "validate/marker.h"
#include "validate/outcome.h"

namespace quillet::testing {
namespace {

// CR and LF spelt out, for messages.
std::string Visible(const std::string& s) {
  std::string out;
  for (char c : s)
    out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

// The 1-based number in `seen` of the first operation of `op` on a path that
// holds `name`; 0 when there is none.
int FirstOf(const std::vector<FaultEnv::Seen>& seen, Op op, std::string_view name) {
  for (size_t i = 0; i < seen.size(); ++i) {
    if (seen[i].op == op && UpperCase(seen[i].path).find(name) != std::string::npos) {
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}

// Where the crash came, after the commit record was written.
struct Moment {
  const char* name;
  Op op;  // the crash stops the world at the first operation of this kind on `on`
  std::string_view on;
  bool own;        // the new files still under their own names: a whole record finishes them
  bool leftovers;  // files of the pass's own besides the record: a cut one has them removed
};

const Moment kMoments[] = {
    {"the new files under their own names", Op::kSync, kMarkerName, true, true},
    {"the new files in place, the backups not yet made", Op::kRename, kUsersFile.keep, false, true},
    {"the backups made, the record not yet removed", Op::kDelete, kMarkerName, false, false},
};

// What a clean pass after a cut may get wrong, besides an Outcome.
enum : int {
  kOwnFilesLeft = 40,
  kBackupsWrong = 41,
  kLinesWrong = 42,
};

std::string Describe(int result) {
  switch (result) {
    case kOwnFilesLeft:
      return "files of the pass's own left";
    case kBackupsWrong:
      return "the backups are not the files the pass read";
    case kLinesWrong:
      return "the pass said otherwise of the last one (its lines printed above)";
    default:
      return OutcomeName(result);
  }
}

struct Point {
  size_t moment;  // into kMoments
  size_t cut;     // bytes of the record left
  int at;         // operation of the resuming pass (0: none, the next pass runs clean)
  bool kill;      // killed there, else failed
};

class TornMarker : public CleanPassSuite {
 protected:
  // The smallest board with a user to validate.
  static void SetUpTestSuite() { RecordCleanPassOver(MakeBoard(3)); }

  static Files Old() { return {Bytes(board->users), Bytes(board->exts)}; }

  // A board as the crash at `m` left it, the record cut to `cut` bytes; the
  // whole record in `*record`.
  static void CrashAndCut(const BbsTree& tree, const Moment& m, size_t cut, std::string* record) {
    Install(tree, *board);
    auto base = tree.MakeEnv();
    FaultEnv env(base.get());
    env.crashAt = FirstOf(*seen, m.op, m.on);
    RunProgram(env, {"V"});
    *record = tree.ReadUserFile(std::string(kMarkerName));
    tree.WriteUserFile(std::string(kMarkerName), record->substr(0, cut));
  }

  // The next pass after a cut, run clean: the user files of one clean pass,
  // nothing of the pass's own left, the backups the live files it read (the
  // old ones where a cut record finished nothing, else the new ones), and
  // what it says of the cut pass: that it finished it, that it removed its
  // files, or nothing.
  static int NextPassAfter(const BbsTree& tree, const Moment& m, size_t cut, bool whole) {
    auto env = tree.MakeEnv();
    Recovery r = RerunOn(*env, tree);
    if (r.outcome != kIdentical) return r.outcome;
    if (!OwnFilesIn(tree.userDir()).empty()) return kOwnFilesLeft;
    Files want = whole || !m.own ? *clean : Old();
    if (tree.ReadUserFile("USERS.BAK") != want.users ||
        tree.ReadUserFile("USERSPB.BAK") != want.exts) {
      return kBackupsWrong;
    }
    std::vector<std::string> said;
    if (whole && m.own) {
      said = {"+ Finished the last pass: USERS.BBS in place",
              "+ Finished the last pass: USERSPB.BBS in place"};
    } else if (!whole && m.leftovers) {
      said = {"+ Removed the new files of an unfinished pass"};
    }
    std::vector<std::string> about =
        AboutTheLastPassIn(LastRunOf(ReadFile(tree.root() + "/Q.LOG")));
    if (about == said) return 0;
    std::string got;
    for (const std::string& line : about) got += "\n  " + line;
    std::cout << m.name << ", cut to " << cut << " bytes: the next pass said"
              << (got.empty() ? std::string(" nothing") : ":" + got) << "\n";
    return kLinesWrong;
  }
};

TEST_F(TornMarker, AResumingPassFailedOrKilledAfterAnyCutRecovers) {
  // The record at each moment, to know its length and its line ends.
  std::vector<std::string> records;
  for (const Moment& m : kMoments) {
    ASSERT_NE(FirstOf(*seen, m.op, m.on), 0) << m.name;
    BbsTree tree;
    std::string record;
    CrashAndCut(tree, m, 0, &record);
    ASSERT_TRUE(record.ends_with("\r\nCOMMIT\r\n")) << m.name << ": " << Visible(record);
    records.push_back(record);
  }

  // Every cut, from none of the record to the whole of it, is followed by a
  // clean pass. Around the line ends, where the record's last byte changes
  // meaning (at every byte with QUILLET_LONG=1), the resuming pass also
  // fails and is killed at every third operation,
  // from a first one that moves with the cut, so that over neighbouring
  // cuts every operation is met (at every operation with QUILLET_LONG=1).
  std::vector<Point> points;
  const int longest = static_cast<int>(seen->size()) + 8;
  const int stride = Long() ? 1 : 3;
  for (size_t m = 0; m < std::size(kMoments); ++m) {
    const std::string& record = records[m];
    for (size_t cut = 0; cut <= record.size(); ++cut) {
      points.push_back({m, cut, 0, false});
      bool nearLineEnd = cut == 0 || cut == record.size() || record[cut - 1] == '\r' ||
                         record[cut - 1] == '\n' || record[cut] == '\r';
      if (!nearLineEnd && !Long()) continue;
      for (int at = 1 + static_cast<int>(cut) % stride; at <= longest; at += stride) {
        points.push_back({m, cut, at, false});
        points.push_back({m, cut, at, true});
      }
    }
  }
  std::vector<int> results = RunInChildren(points.size(), [&](size_t i) {
    const Point& p = points[i];
    const Moment& m = kMoments[p.moment];
    BbsTree tree;
    std::string record;
    CrashAndCut(tree, m, p.cut, &record);
    if (p.at == 0) return NextPassAfter(tree, m, p.cut, p.cut == record.size());
    Files old = Old();
    int broken = 0;
    {
      auto base = tree.MakeEnv();
      FaultEnv env(base.get());
      if (p.kill) {
        env.crashAt = p.at;
        env.tearWrites = true;
      } else {
        env.failAtAny = p.at;
      }
      WatchBoard(env, tree.userDir(), old, *clean, &broken);
      RunProgram(env, {"V"});
      if (!env.crashed() && !env.failed()) return int{kNotReached};
    }
    if (broken != 0) return broken;
    if (int crash = AfterCrash(tree.userDir(), old, *clean)) return crash;
    auto env = tree.MakeEnv();
    return int{RerunOn(*env, tree).outcome};
  });
  int tried = 0, good = 0;
  std::set<std::pair<size_t, size_t>> cuts;
  for (size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    cuts.insert({p.moment, p.cut});
    if (results[i] == kNotReached) continue;
    ++tried;
    good += results[i] == 0;
    const std::string& record = records[p.moment];
    size_t shown = std::min<size_t>(p.cut, 24);
    EXPECT_EQ(results[i], 0) << kMoments[p.moment].name << ", the record cut to "
                             << (p.cut == record.size()
                                     ? std::string("its whole")
                                     : "\"..." + Visible(record.substr(p.cut - shown, shown)) +
                                           "\" (" + std::to_string(p.cut) + " of " +
                                           std::to_string(record.size()) + " bytes)")
                             << (p.at == 0 ? std::string(", then a clean pass")
                                           : ", then operation " + std::to_string(p.at) +
                                                 " of the resuming pass " +
                                                 (p.kill ? "killed" : "failed"))
                             << ": " << Describe(results[i]);
  }
  std::cout << "Commit record cut at " << cuts.size() << " bytes over " << std::size(kMoments)
            << " moments, then a clean pass or the resuming pass failed or killed: " << tried
            << " points, " << good << " as they should be\n";
}

}  // namespace
}  // namespace quillet::testing

#endif  // _WIN32
