// The crash and fault matrix over a board of a few thousand users: every
// kind of file operation failed or killed at points spread over a whole
// pass, or the disk full from there on, then the next pass. Each point runs
// in a child process of its own; a kill is a real end of that process at the
// operation (std::_Exit: nothing unwinds, nothing the program holds is
// flushed), not a simulation. At every operation of every run, failing,
// undoing, killed or recovering, each live name holds byte for byte the old
// or the new file, and a backup is never an incomplete file; a failure is
// reported with its code and the last log message, a failed pass leaves the
// board as it found it (or, once both new files were in place, stands), and
// the next `quillet V` gives the bytes of one clean pass. QUILLET_LONG=1
// tries many more points.

#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "log/fatal_exit.h"
#include "pool.h"
#include "support/dos_names.h"
#include "support/fault_env.h"
#include "support/power_loss_env.h"
#include "validate/board.h"
#include "validate/clean_pass_suite.h"
#include "validate/harness.h"
#include "validate/marker.h"
#include "validate/outcome.h"
#include "validate/pass_lock.h"

namespace quillet::testing {
namespace {

class CrashMatrix : public CleanPassSuite {
 protected:
  static void SetUpTestSuite() { RecordCleanPassOver(ThirdEligible(Long() ? 6000 : 3000, 300)); }

  // A backup that exists is a complete one: of the original, or of a clean
  // pass when a pass over its result made it.
  static bool BackupsComplete(const BbsTree& tree) {
    auto ok = [&](const char* name, const std::string& original, const std::string& done) {
      std::string path = tree.UserFile(name);
      if (!FileExists(path)) return true;
      std::string bytes = ReadFile(path);
      return bytes == original || bytes == done;
    };
    return ok("USERS.BAK", Bytes(board->users), clean->users) &&
           ok("USERSPB.BAK", Bytes(board->exts), clean->exts);
  }

  // Each live name holds a whole file, the old or the new, byte for byte:
  // 0, or what is wrong. On a file system without second names the live
  // name is missing between the old file's move to the backup and the new
  // file's move in place, a window the marker names: the next pass ends it.
  static int LiveWhole(const BbsTree& tree) {
    std::string marker = ReadFile(tree.UserFile(std::string(kMarkerName)));
    auto whole = [&](const char* name, const std::string& original, const std::string& done) {
      std::string path = tree.UserFile(name);
      bool window = marker.find(std::string(name) + " RENAME ") != std::string::npos &&
                    marker.find("COMMIT") != std::string::npos;
      if (!FileExists(path)) return window ? 0 : static_cast<int>(kLiveNameMissing);
      std::string bytes = ReadFile(path);
      return bytes == original || bytes == done ? 0 : static_cast<int>(kLiveNotWhole);
    };
    int users = whole("USERS.BBS", Bytes(board->users), clean->users);
    return users != 0 ? users : whole("USERSPB.BBS", Bytes(board->exts), clean->exts);
  }

  // Whether a write lands in a file of the board's: a live file or a backup.
  // The pass writes only to files of its own until it puts them in place.
  static bool BoardFile(const std::string& path) {
    std::string name = Upper(BaseName(path));
    return name == "USERS.BBS" || name == "USERSPB.BBS" || name.ends_with(".BAK");
  }

  // Watches a run: after every operation that changes which files exist
  // each live name holds a whole file and no backup is an incomplete one,
  // and nothing may write to a live file or a backup. The first broken
  // rule wins.
  static void Watch(FaultEnv& env, const BbsTree& tree, int* broken) {
    env.afterOp = [&env, &tree, broken](Op op) {
      if (*broken != 0) return;
      bool writes = op == Op::kWrite || op == Op::kCopy;
      if (writes && BoardFile(env.lastPath())) *broken = kIncompleteBackup;
      if (op != Op::kRename && op != Op::kDelete && op != Op::kCreate && op != Op::kLink) return;
      if (*broken == 0) *broken = LiveWhole(tree);
      if (*broken == 0 && !BackupsComplete(tree)) *broken = kIncompleteBackup;
    };
  }

  // After a kill or a power loss: each live name whole, no incomplete backup.
  static int AfterCrash(const BbsTree& tree) {
    if (int live = LiveWhole(tree)) return live;
    if (!BackupsComplete(tree)) return kIncompleteBackup;
    return 0;
  }

  // The board as it was before any pass: the live files only (a lock file
  // may stay behind, and a journal that holds no pass in effect, the entry
  // a kill cut short), no backup, no marker, nothing new.
  static bool AsBefore(const BbsTree& tree) {
    for (const auto& entry : std::filesystem::directory_iterator(tree.userDir())) {
      std::string name = entry.path().filename().string();
      if (name == kJournalName && JournalEffectOf(tree).empty()) continue;
      if (name != "USERS.BBS" && name != "USERSPB.BBS" && name != kLockName) return false;
    }
    return ReadFile(tree.UserFile("USERS.BBS")) == Bytes(board->users) &&
           ReadFile(tree.UserFile("USERSPB.BBS")) == Bytes(board->exts);
  }

  // The board after one whole pass: the new files, the old ones as the
  // backups, nothing of the pass's own.
  static bool Finished(const BbsTree& tree) {
    Files got = NewFiles(tree);
    for (std::string_view own :
         {kUsersFile.fresh, kExtFile.fresh, kUsersFile.keep, kExtFile.keep, kMarkerName}) {
      if (FileExists(tree.UserFile(std::string(own)))) return false;
    }
    return got.users == clean->users && got.exts == clean->exts && got.journal == clean->journal &&
           ReadFile(tree.UserFile("USERS.BAK")) == Bytes(board->users) &&
           ReadFile(tree.UserFile("USERSPB.BAK")) == Bytes(board->exts);
  }

  // A pass that failed once both new files were in place stands: the live
  // files are the new ones, and its marker lets the next pass end it.
  static bool Stands(const BbsTree& tree) {
    Files got = NewFiles(tree);
    // Its journal entry is in effect, or gets its done line from the next pass.
    return got.users == clean->users && got.exts == clean->exts &&
           (got.journal == clean->journal || got.journal.empty());
  }

  // The next pass, watched, must end with 0 and give the clean files.
  static int Recovers(const BbsTree& tree) {
    auto base = tree.MakeEnv();
    FaultEnv env(base.get());
    int broken = 0;
    Watch(env, tree, &broken);
    int next = RerunOn(env, tree).outcome;
    return broken != 0 ? broken : next;
  }

  // Runs a pass on `tree` in a child that ends at the `at`th operation; with
  // `fullFrom` its disk is full from that operation on.
  static int KilledRun(const BbsTree& tree, int at, bool tear, int fullFrom = 0) {
    int status = InChild([&] {
      auto base = tree.MakeEnv();
      FaultEnv env(base.get());
      env.killAt = at;
      env.tearWrites = tear;
      env.fullFrom = fullFrom;
      int broken = 0;
      Watch(env, tree, &broken);
      // A broken rule ends the run there, with the rule as status.
      env.afterOp = [inner = env.afterOp, &broken](Op op) {
        inner(op);
        if (broken != 0) std::_Exit(broken);
      };
      RunProgram(env, {"V"});
      return static_cast<int>(kNotKilled);
    });
    return status == 77 ? 0 : status;
  }

  // A pass on `tree`, watched, on a disk full from its `fullFrom`th
  // operation on (0: room enough), after a failure of another kind at its
  // `failAt`th (0: none).
  struct Ended {
    RunResult r;
    int broken = 0;
    int refused = 0;  // the first operation refused for want of space
    int total = 0;    // operations of the run
    bool failed = false;
    std::vector<FaultEnv::Seen> seen;  // with `record`
  };
  static Ended FullRun(const BbsTree& tree, int fullFrom, int failAt = 0, bool record = false) {
    auto base = tree.MakeEnv();
    FaultEnv env(base.get());
    env.fullFrom = fullFrom;
    env.failAtAny = failAt;
    env.record = record;
    Ended e;
    Watch(env, tree, &e.broken);
    e.r = RunProgram(env, {"V"}, 250);
    e.refused = env.firstRefused();
    e.total = env.total();
    e.failed = env.failed();
    e.seen = std::move(env.seen);
    return e;
  }

  // After a run that failed with `code`: its report on the console, the
  // board as before the pass (undone) or, for a failure once the pass was on
  // disk, the finished pass; then the next pass, with room again.
  static int AfterFailure(const BbsTree& tree, const RunResult& r, int code) {
    if (r.code != code) return kWrongExitCode;
    std::string first = " Fatal Error: #" + std::string(ExitCodeText(static_cast<uint16_t>(code)));
    size_t at = r.screen.find(first + "\n");
    if (at == std::string::npos) return kWrongReport;
    if (r.screen.find("Last LOG-message was: ", at) == std::string::npos) return kWrongReport;
    bool undone = AsBefore(tree);
    if (!undone && !Finished(tree) && !Stands(tree)) return kNotUndone;
    int next = Recovers(tree);
    return next == kIdentical && undone ? kUndoneThenIdentical : next;
  }

  // The report of a failed run: its two lines at the end of the log and on
  // the console, quoting the last message of level 1 to 5 before them.
  static bool Reported(const BbsTree& tree, const RunResult& r, const FaultEnv::Seen& failed,
                       Op op) {
    std::vector<std::string> log = LogMessages(ReadFile(tree.root() + "/Q.LOG"));
    // Before the log is open (the settings are read first) the report goes
    // to the console alone; the log file then holds nothing of this run.
    if (log.empty()) log = {"! Fatal Error: #", "! Last LOG-message was: "};
    size_t fatal = log.size();
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i].starts_with("! Fatal Error: #")) fatal = i;
    }
    if (fatal + 2 > log.size()) return false;
    std::string last = "Initialized LOG system";
    for (size_t i = 0; i < fatal; ++i) {
      if (std::string("+*-#:").find(log[i][0]) != std::string::npos) last = log[i].substr(2);
    }
    std::string first = "Fatal Error: #" + std::string(ExitCodeText(static_cast<uint16_t>(r.code)));
    std::string second = "Last LOG-message was: " + last;
    bool logged = ReadFile(tree.root() + "/Q.LOG").find("Fatal Error") != std::string::npos;
    if (logged && (log[fatal] != "! " + first || log[fatal + 1] != "! " + second)) return false;
    // On the console the two lines stand as in the log, one after the other.
    size_t at = r.screen.find(" " + first + "\n!");
    if (at == std::string::npos) return false;
    size_t next = r.screen.find('\n', at) + 1;
    std::string following = r.screen.substr(next, r.screen.find('\n', next) - next);
    if (!following.ends_with(" " + second)) return false;
    // A failed open of a file the log announces (a user file read, the
    // settings at each lookup) is reported with the opening line of that
    // very file: a user file is read under the line that names its backup,
    // which it is read from where it is missing. The new files, TEMPLATE.PB
    // and the marker are made or opened unannounced: a failure there quotes
    // the line before.
    std::string name = Upper(BaseName(failed.path));
    std::string announced;
    if (name == "USERS.BBS" || name == "USERS.BAK") announced = "USERS.BAK";
    if (name == "USERSPB.BBS" || name == "USERSPB.BAK") announced = "USERSPB.BAK";
    if (name == "QUILLET.INI" && logged) announced = name;
    if (op == Op::kOpen && !announced.empty()) {
      return last.starts_with("Opening to ") && Upper(last).ends_with(announced);
    }
    return true;
  }

  // Which open of the clean pass (counting opens only) first opens the marker.
  static int FirstMarkerOpen() {
    int opens = 0;
    for (const FaultEnv::Seen& s : *seen) {
      if (s.op != Op::kOpen) continue;
      ++opens;
      if (Upper(s.path).find(kMarkerName) != std::string::npos) return opens;
    }
    return 0;
  }

  // Whether the `nth` operation of `op` belongs to a reading of CONFIG.PRO
  // that another follows: the start-up's, for the log, whose failure waits
  // for the pass to read the file itself at its step.
  static bool EarlyConfigProReading(Op op, int nth) {
    std::map<Op, int> counts;
    int configOpens = 0, match = -1;
    for (const FaultEnv::Seen& s : *seen) {
      int at = ++counts[s.op];
      bool config = Upper(s.path).find("CONFIG.PRO") != std::string::npos;
      if (config && s.op == Op::kOpen) ++configOpens;
      if (config && s.op == op && at == nth) match = configOpens;
    }
    return match > 0 && match < configOpens;
  }

  // Fails the `nth` operation of `op` with `code`, checks the run and the next one.
  static int FailPoint(Op op, int nth, Code code, const FaultEnv::Seen& s) {
    BbsTree tree;
    Install(tree, *board);
    auto base = tree.MakeEnv();
    FaultEnv env(base.get());
    env.failOp = op;
    env.failAt = nth;
    env.failCode = code;
    int broken = 0;
    Watch(env, tree, &broken);
    RunResult r = RunProgram(env, {"V"}, 250);
    if (!env.failed()) return kNotReached;
    if (broken != 0) return broken;
    if (int live = LiveWhole(tree)) return live;
    // A failed pass is undone before the run ends: the live files as they
    // were, no backup, no marker, no new file. A failure after the pass had
    // finished (the log's last line, its close) leaves its result, and one
    // once both new files were in place leaves them standing.
    bool undone = r.code != 0 && AsBefore(tree);
    if (r.code != 0 && !undone && !Finished(tree) && !Stands(tree)) return kNotUndone;
    // A board as it was is never reported as not undone, whatever failed
    // after its files were back (a directory sync, the marker's removal).
    if (undone && r.screen.find("Not undone") != std::string::npos) return kWrongReport;
    // The log cannot report its own failures. The marker already gone (2)
    // is as good as removed.
    bool onLog = s.path.find("Q.LOG") != std::string::npos;
    Code expected = code;
    // A file system without second names: the pass takes the way of
    // renames instead.
    if (op == Op::kLink && code == kLinkUnsupported) expected = 0;
    if (op == Op::kDelete && code == 2 && s.path.find(kMarkerName) != std::string::npos) {
      expected = 0;
    }
    // A copy the system refuses goes through the buffers instead.
    if (op == Op::kCopy && code == kCopyUnsupported) expected = 0;
    // A lock file that cannot be made for a missing directory is passed
    // over, and one that is not there yet is made.
    bool onLock = s.path.find(kLockName) != std::string::npos;
    if (onLock && (code == 2 || code == 3) && (op == Op::kOpen || op == Op::kCreate)) {
      expected = 0;
    }
    // The marker's first open looks for one that a pass left behind: not
    // there (2, 3) is none, and the pass goes on. Its later opens append.
    if (op == Op::kOpen && (code == 2 || code == 3) && nth == FirstMarkerOpen()) expected = 0;
    if (EarlyConfigProReading(op, nth)) expected = 0;
    if (!onLog) {
      if (r.code != expected) return kWrongExitCode;
      if (expected != 0 && !Reported(tree, r, s, op)) return kWrongReport;
    }
    int next = Recovers(tree);
    return next == kIdentical && undone ? kUndoneThenIdentical : next;
  }

  // The sweeps of a full disk, over the operations of the suite's clean pass
  // (defined below; the 3000-user matrix tries points of each, the small
  // board every operation).
  // The disk full from each operation in `points` on.
  static void FullFrom(const std::vector<int>& points);
  // Killed at each of `kills`, then the disk full from each operation of the
  // resuming pass in `points`.
  static void FullInAResumingPass(const std::vector<int>& kills, const std::vector<int>& points);
  // Failed at each of `failures`, then the disk full from each operation after it.
  static void FullWhileUndoing(const std::vector<int>& failures);
  // The disk full from each of `fills` (of the plain pass and of the pass
  // under the power-loss model), then killed and power lost at each
  // operation from the first refused one to the end of the run; with
  // `everyLoss` each kind of loss at each, else one in turn.
  static void KilledOrPowerLostWhileUndoing(
      const std::function<std::vector<int>(const std::vector<FaultEnv::Seen>&)>& fills,
      bool everyLoss);
};

const Op kKinds[] = {Op::kOpen,   Op::kCreate, Op::kRead, Op::kWrite, Op::kClose,
                     Op::kRename, Op::kDelete, Op::kSync, Op::kCopy,  Op::kLink};

// The points of one kind worth trying: every one on the user files and the
// marker that is not one of the many reads and writes, the first and last
// three, and the rest spread evenly up to `want` in all.
std::vector<int> PointsOf(const std::vector<FaultEnv::Seen>& seen, Op op, size_t want) {
  std::vector<int> all;  // 1-based counts of `op`
  std::set<int> chosen;
  int nth = 0;
  for (const FaultEnv::Seen& s : seen) {
    if (s.op != op) continue;
    ++nth;
    all.push_back(nth);
    bool userFile = Upper(s.path).find("USERS") != std::string::npos ||
                    s.path.find(kMarkerName) != std::string::npos;
    if (userFile && op != Op::kRead && op != Op::kWrite) chosen.insert(nth);
  }
  for (size_t i = 0; i < all.size() && i < 3; ++i) {
    chosen.insert(all[i]);
    chosen.insert(all[all.size() - 1 - i]);
  }
  size_t spread = want > chosen.size() ? want - chosen.size() : 0;
  for (size_t i = 0; i < spread && !all.empty(); ++i) {
    chosen.insert(all[i * all.size() / spread]);
  }
  return {chosen.begin(), chosen.end()};
}

struct Row {
  std::string kind;
  std::string how;
  int tried = 0;
  int identical = 0;
  int undone = 0;  // of the identical ones: a failed run put the board back first
};

void PrintMatrix(const std::string& title, const std::vector<Row>& rows) {
  std::cout << title << "\n"
            << std::left << std::setw(10) << "operation" << std::setw(22) << "fault" << std::right
            << std::setw(8) << "points" << std::setw(12) << "identical" << std::setw(10) << "undone"
            << "\n";
  int tried = 0, identical = 0, undone = 0;
  for (const Row& r : rows) {
    std::cout << std::left << std::setw(10) << r.kind << std::setw(22) << r.how << std::right
              << std::setw(8) << r.tried << std::setw(12) << r.identical << std::setw(10)
              << r.undone << "\n";
    tried += r.tried;
    identical += r.identical;
    undone += r.undone;
  }
  std::cout << std::left << std::setw(32) << "all" << std::right << std::setw(8) << tried
            << std::setw(12) << identical << std::setw(10) << undone << "\n";
}

TEST_F(CrashMatrix, FailedOperations) {
  // Codes a file system really gives for each kind, taken in turn.
  const std::map<Op, std::vector<Code>> codes = {
      {Op::kOpen, {2, 3, 4, 5, 100}},
      {Op::kCreate, {3, 4, 5, 101}},
      {Op::kRead, {100, 5, 6}},
      {Op::kWrite, {101, 5, 100}},
      {Op::kClose, {101, 100}},
      {Op::kRename, {5, 17, 2, 3}},
      {Op::kDelete, {5, 2}},
      {Op::kSync, {101, 5}},
      {Op::kCopy, {kCopyUnsupported, 101, 100, 5}},
      {Op::kLink, {kLinkUnsupported, 5, 101}},
  };
  struct Job {
    Op op;
    int nth;
    Code code;
    FaultEnv::Seen s;
  };
  std::vector<Job> jobs;
  for (Op op : kKinds) {
    std::vector<int> points = PointsOf(*seen, op, Long() ? 400 : 40);
    std::map<int, FaultEnv::Seen> byNth;
    int nth = 0;
    for (const FaultEnv::Seen& s : *seen) {
      if (s.op == op) byNth.emplace(++nth, s);
    }
    const std::vector<Code>& list = codes.at(op);
    for (size_t i = 0; i < points.size(); ++i) {
      // Every code at the few points of a rare kind; one code in turn elsewhere.
      if (points.size() <= 12) {
        for (Code c : list) jobs.push_back({op, points[i], c, byNth.at(points[i])});
      } else {
        jobs.push_back({op, points[i], list[i % list.size()], byNth.at(points[i])});
      }
    }
  }
  std::vector<int> results = RunInChildren(jobs.size(), [&](size_t i) {
    return FailPoint(jobs[i].op, jobs[i].nth, jobs[i].code, jobs[i].s);
  });
  std::map<Op, Row> rows;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& j = jobs[i];
    Row& row = rows[j.op];
    row.kind = OpName(j.op);
    ++row.tried;
    bool ok = results[i] == kIdentical || results[i] == kUndoneThenIdentical;
    row.identical += ok;
    row.undone += results[i] == kUndoneThenIdentical;
    EXPECT_TRUE(ok) << OpName(j.op) << " #" << j.nth << " (" << j.s.path << ") failed with "
                    << j.code << ": " << OutcomeName(results[i]);
  }
  std::vector<Row> table;
  for (Op op : kKinds) {
    std::string how;
    for (Code c : codes.at(op)) how += (how.empty() ? "fails " : ",") + std::to_string(c);
    rows[op].how = how;
    table.push_back(rows[op]);
  }
  PrintMatrix("Failed operations (" + std::to_string(board->users.size()) + " users, " +
                  std::to_string(seen->size()) + " operations in a clean pass):",
              table);
}

TEST_F(CrashMatrix, KilledOperations) {
  // Points of the whole sequence: those of each kind as above, killed in
  // place; a write killed there is torn (half its bytes reach the file).
  struct Job {
    int at;
    Op op;
    std::string path;
  };
  std::vector<Job> jobs;
  std::map<Op, std::vector<int>> sequenceOf;  // nth of a kind -> index in the sequence
  for (size_t i = 0; i < seen->size(); ++i)
    sequenceOf[(*seen)[i].op].push_back(static_cast<int>(i));
  for (Op op : kKinds) {
    for (int nth : PointsOf(*seen, op, Long() ? 400 : 48)) {
      int index = sequenceOf[op][static_cast<size_t>(nth - 1)];
      jobs.push_back({index + 1, op, (*seen)[static_cast<size_t>(index)].path});
    }
  }
  std::vector<int> results = RunInChildren(jobs.size(), [&](size_t i) {
    BbsTree tree;
    Install(tree, *board);
    int killed = KilledRun(tree, jobs[i].at, true);
    if (killed != 0) return killed;
    if (int crash = AfterCrash(tree)) return crash;
    return Recovers(tree);
  });
  std::map<Op, Row> rows;
  for (size_t i = 0; i < jobs.size(); ++i) {
    Row& row = rows[jobs[i].op];
    row.kind = OpName(jobs[i].op);
    row.how = "process ends there";
    ++row.tried;
    row.identical += results[i] == kIdentical;
    EXPECT_EQ(results[i], kIdentical)
        << "killed at operation " << jobs[i].at << ": " << OpName(jobs[i].op) << " " << jobs[i].path
        << ": " << OutcomeName(results[i]);
  }
  std::vector<Row> table;
  for (Op op : kKinds) table.push_back(rows[op]);
  PrintMatrix("Killed at an operation:", table);
}

TEST_F(CrashMatrix, PowerLostAtAnOperation) {
  // Points of the whole sequence, of each kind as above; there the power
  // goes, and what was not synced is lost as each kind of loss in turn says
  // (a write there is torn). Then a pass, which loses power too at a point
  // spread over its length for every other point, then a pass to the end.
  const Loss losses[] = {Loss::kDropAll, Loss::kDropData, Loss::kDropEntries};
  struct Job {
    int at;
    Op op;
    Loss loss;
    int again;  // operation of the resuming pass where power goes too; 0 none
  };
  std::vector<Job> jobs;
  std::map<Op, std::vector<int>> sequenceOf;
  for (size_t i = 0; i < seen->size(); ++i)
    sequenceOf[(*seen)[i].op].push_back(static_cast<int>(i));
  const int n = static_cast<int>(seen->size());
  for (Op op : kKinds) {
    for (int nth : PointsOf(*seen, op, Long() ? 400 : 24)) {
      int index = sequenceOf[op][static_cast<size_t>(nth - 1)];
      for (Loss loss : losses) {
        int again = jobs.size() % 2 == 0 ? 0 : 1 + static_cast<int>(jobs.size() * 7919 % n);
        jobs.push_back({index + 1, op, loss, again});
      }
    }
  }
  std::vector<int> results = RunInChildren(jobs.size(), [&](size_t i) {
    BbsTree tree;
    Install(tree, *board);
    if (!PassLosingPower(tree, jobs[i].at, jobs[i].loss)) return static_cast<int>(kNotReached);
    if (int crash = AfterCrash(tree)) return crash;
    if (jobs[i].again != 0) {
      PassLosingPower(tree, jobs[i].again, jobs[i].loss);
      if (int crash = AfterCrash(tree)) return crash;
    }
    return Recovers(tree);
  });
  std::map<Op, Row> rows;
  int twice = 0, twiceIdentical = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    // The model refuses the system's copy, so its pass has a sequence of its
    // own: a point past its end is not reached and not counted.
    if (results[i] == kNotReached) continue;
    Row& row = rows[jobs[i].op];
    row.kind = OpName(jobs[i].op);
    row.how = "power lost there";
    ++row.tried;
    row.identical += results[i] == kIdentical;
    twice += jobs[i].again != 0;
    twiceIdentical += jobs[i].again != 0 && results[i] == kIdentical;
    EXPECT_EQ(results[i], kIdentical)
        << "power lost at operation " << jobs[i].at << " (" << OpName(jobs[i].op) << "), "
        << LossName(jobs[i].loss)
        << (jobs[i].again != 0
                ? ", then at " + std::to_string(jobs[i].again) + " of the resuming pass"
                : "")
        << ": " << OutcomeName(results[i]);
  }
  std::vector<Row> table;
  for (Op op : kKinds) table.push_back(rows[op]);
  PrintMatrix("Power lost at an operation (each point with 3 kinds of loss):", table);
  std::cout << "Of them, power lost in the resuming pass too: " << twice << " points, "
            << twiceIdentical << " identical after recovery\n";
}

TEST_F(CrashMatrix, PowerLostAfterAFailure) {
  // A pass fails at an operation and undoes what it did; the power goes
  // while it undoes, or once it has ended, and takes back what was not
  // synced. Then a pass to the end.
  const Loss losses[] = {Loss::kDropAll, Loss::kDropData, Loss::kDropEntries};
  struct Job {
    int failAt;
    Op op;
    int lossAt;  // 0: after the run
    Loss loss;
  };
  std::vector<Job> jobs;
  std::map<Op, std::vector<int>> sequenceOf;
  for (size_t i = 0; i < seen->size(); ++i)
    sequenceOf[(*seen)[i].op].push_back(static_cast<int>(i));
  for (Op op : kKinds) {
    for (int nth : PointsOf(*seen, op, Long() ? 60 : 6)) {
      int at = sequenceOf[op][static_cast<size_t>(nth - 1)] + 1;
      for (int after : {0, 1, 2, 3, 5, 8, 13}) {
        Loss loss = losses[jobs.size() % std::size(losses)];
        jobs.push_back({at, op, after == 0 ? 0 : at + after, loss});
      }
    }
  }
  std::vector<int> results = RunInChildren(jobs.size(), [&](size_t i) {
    BbsTree tree;
    Install(tree, *board);
    if (!PassLosingPower(tree, jobs[i].lossAt, jobs[i].loss, jobs[i].failAt)) {
      return static_cast<int>(kNotReached);
    }
    if (int crash = AfterCrash(tree)) return crash;
    return Recovers(tree);
  });
  int tried = 0, identical = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    // A failure near the end of a pass leaves fewer operations after it.
    if (results[i] == kNotReached) continue;
    ++tried;
    identical += results[i] == kIdentical;
    EXPECT_EQ(results[i], kIdentical)
        << OpName(jobs[i].op) << " at operation " << jobs[i].failAt << " failed, then power lost "
        << (jobs[i].lossAt == 0 ? std::string("after the run")
                                : "at operation " + std::to_string(jobs[i].lossAt))
        << ", " << LossName(jobs[i].loss) << ": " << OutcomeName(results[i]);
  }
  std::cout << "Failed, then power lost while undoing or after: " << tried << " points, "
            << identical << " identical after recovery\n";
}

TEST_F(CrashMatrix, KilledAgainWhileRecovering) {
  // A kill, then a kill of the recovering pass, then a pass.
  const int n = static_cast<int>(seen->size());
  std::vector<std::pair<int, int>> jobs;
  const int steps = Long() ? 24 : 8;
  for (int a = 1; a <= steps; ++a) {
    for (int b = 1; b <= steps / 2; ++b) {
      jobs.emplace_back(n * a / (steps + 1) + a, n * b / (steps / 2 + 1) + 2 * b);
    }
  }
  // Right at the start and right at the end of each run, too.
  for (int first : {2, n - 1}) {
    for (int second : {2, n - 1}) jobs.emplace_back(first, second);
  }
  std::vector<int> results = RunInChildren(jobs.size(), [&](size_t i) {
    BbsTree tree;
    Install(tree, *board);
    for (int at : {jobs[i].first, jobs[i].second}) {
      int killed = KilledRun(tree, at, at % 2 == 0);
      // A recovering pass may be shorter than the point: then it finished.
      if (killed != 0 && !(killed == kNotKilled && at == jobs[i].second)) return killed;
      if (int crash = AfterCrash(tree)) return crash;
    }
    return Recovers(tree);
  });
  int identical = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    identical += results[i] == kIdentical;
    EXPECT_EQ(results[i], kIdentical) << "killed at " << jobs[i].first << ", then at "
                                      << jobs[i].second << ": " << OutcomeName(results[i]);
  }
  std::cout << "Killed twice (a pass, then the recovering pass): " << jobs.size() << " points, "
            << identical << " identical after recovery\n";
}

TEST_F(CrashMatrix, ARecoveryThatFailsRecoversToo) {
  // Killed in the pass, then the resuming pass fails at an operation of each
  // kind, then a pass: the resuming pass keeps its backups through a failure
  // of its own.
  const int n = static_cast<int>(seen->size());
  std::map<Op, int> countOf;
  for (const FaultEnv::Seen& s : *seen) ++countOf[s.op];
  struct Job {
    int killAt;
    Op op;
    int nth;
  };
  std::vector<Job> jobs;
  for (int k : {n / 50, n / 3, n * 2 / 3, n - 5}) {
    for (Op op : kKinds) {
      int count = countOf[op];
      for (int nth : {1, (count + 1) / 2, count}) jobs.push_back({k, op, nth});
    }
  }
  std::vector<int> results = RunInChildren(jobs.size(), [&](size_t i) {
    BbsTree tree;
    Install(tree, *board);
    int killed = KilledRun(tree, jobs[i].killAt, true);
    if (killed != 0) return killed;
    {
      auto base = tree.MakeEnv();
      FaultEnv env(base.get());
      env.failOp = jobs[i].op;
      env.failAt = jobs[i].nth;
      env.failCode = jobs[i].op == Op::kRename ? 17 : 101;
      int broken = 0;
      Watch(env, tree, &broken);
      RunProgram(env, {"V"});
      if (broken != 0) return broken;
    }
    if (int crash = AfterCrash(tree)) return crash;
    return Recovers(tree);
  });
  int identical = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    identical += results[i] == kIdentical;
    EXPECT_EQ(results[i], kIdentical)
        << "killed at " << jobs[i].killAt << ", then " << OpName(jobs[i].op) << " #" << jobs[i].nth
        << " of the resuming pass failed: " << OutcomeName(results[i]);
  }
  std::cout << "Killed, then the resuming pass failed: " << jobs.size() << " points, " << identical
            << " identical after recovery\n";
}

// The 1-based number in `seen` of the first operation of `op` on a path that
// holds `name`, from the `from`th operation on; 0 when there is none.
int FirstOf(const std::vector<FaultEnv::Seen>& seen, Op op, std::string_view name, int from = 1) {
  for (size_t i = static_cast<size_t>(std::max(from, 1)) - 1; i < seen.size(); ++i) {
    if (seen[i].op == op && Upper(seen[i].path).find(name) != std::string::npos) {
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}

// The last such operation; 0 when there is none.
int LastOf(const std::vector<FaultEnv::Seen>& seen, Op op, std::string_view name) {
  int last = 0;
  for (int at = FirstOf(seen, op, name); at != 0; at = FirstOf(seen, op, name, at + 1)) last = at;
  return last;
}

// Right after each step of a pass that changes the names of the user
// directory: each new file's creation, each second name of an old file, the
// marker's creation, each new file put in place, each backup, the marker's
// removal.
std::vector<int> AfterEachNameStep(const std::vector<FaultEnv::Seen>& s) {
  const std::pair<Op, std::string_view> steps[] = {
      {Op::kCreate, kUsersFile.fresh}, {Op::kCreate, kExtFile.fresh},
      {Op::kLink, "USERS.BBS"},        {Op::kLink, "USERSPB.BBS"},
      {Op::kCreate, kMarkerName},      {Op::kRename, kUsersFile.fresh},
      {Op::kRename, kExtFile.fresh},   {Op::kRename, kUsersFile.keep},
      {Op::kRename, kExtFile.keep},    {Op::kDelete, kMarkerName},
  };
  std::vector<int> points;
  for (const auto& [op, name] : steps) points.push_back(FirstOf(s, op, name) + 1);
  return points;
}

// Every operation from `from` to `to`, every `step`th.
std::vector<int> Every(int from, int to, int step = 1) {
  std::vector<int> points;
  for (int at = from; at <= to; at += step) points.push_back(at);
  return points;
}

// The files of the user directory, by name.
std::map<std::string, std::string> UserDirFiles(const BbsTree& tree) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(tree.userDir())) {
    files[entry.path().filename().string()] = ReadFile(entry.path().string());
  }
  return files;
}

void Tally(Row& row, int result) {
  ++row.tried;
  row.identical += result == kIdentical || result == kUndoneThenIdentical;
  row.undone += result == kUndoneThenIdentical;
}

bool UndoneOrKept(int result) {
  return result == kIdentical || result == kUndoneThenIdentical;
}

void CrashMatrix::FullFrom(const std::vector<int>& points) {
  // The pass ends with 101 and puts the board back as it found it, for its
  // undo needs no room; or, full once the pass was on disk, keeps the
  // finished pass. Points after the run's last write are not reached and
  // not counted.
  std::vector<int> results = RunInChildren(points.size(), [&](size_t i) {
    BbsTree tree;
    Install(tree, *board);
    Ended e = FullRun(tree, points[i]);
    if (e.refused == 0) return static_cast<int>(kNotReached);
    if (e.broken != 0) return e.broken;
    return AfterFailure(tree, e.r, kDiskWriteError);
  });
  std::map<Op, Row> rows;
  for (size_t i = 0; i < points.size(); ++i) {
    if (results[i] == kNotReached) continue;
    const FaultEnv::Seen& at = (*seen)[static_cast<size_t>(points[i] - 1)];
    Row& row = rows[at.op];
    row.kind = OpName(at.op);
    row.how = "disk full from there";
    Tally(row, results[i]);
    EXPECT_PRED1(UndoneOrKept, results[i])
        << "disk full from operation " << points[i] << " (" << OpName(at.op) << " " << at.path
        << "): " << OutcomeName(results[i]);
  }
  // Seeks, sizes, truncates, locks and modes come last, as "other".
  std::vector<Row> table;
  for (Op op : kKinds) {
    if (rows.count(op) != 0) table.push_back(rows[op]);
  }
  if (rows.count(Op::kOther) != 0) table.push_back(rows[Op::kOther]);
  PrintMatrix("Disk full from an operation of the pass on:", table);
}

void CrashMatrix::FullInAResumingPass(const std::vector<int>& kills,
                                      const std::vector<int>& points) {
  // It ends with 101 and leaves both live names holding what they held
  // before the first pass, no backup, no marker, nothing new; a run that
  // fails before it reaches the user files may leave them as the kill did.
  // Then a pass with room again. Points after the run's last write are not
  // reached and not counted.
  std::vector<std::pair<int, int>> jobs;
  for (int k : kills) {
    for (int at : points) jobs.emplace_back(k, at);
  }
  std::vector<int> results = RunInChildren(jobs.size(), [&](size_t i) {
    BbsTree tree;
    Install(tree, *board);
    int killed = KilledRun(tree, jobs[i].first, true);
    if (killed != 0) return killed;
    std::map<std::string, std::string> found = UserDirFiles(tree);
    Ended e = FullRun(tree, jobs[i].second, 0, true);
    if (e.refused == 0) return static_cast<int>(kNotReached);
    if (e.broken != 0) return e.broken;
    int before = 0;  // operations before the first on a user file
    while (before < static_cast<int>(e.seen.size()) &&
           Upper(e.seen[static_cast<size_t>(before)].path).find("USERS") == std::string::npos) {
      ++before;
    }
    if (e.refused <= before && e.r.code == kDiskWriteError && UserDirFiles(tree) == found) {
      return Recovers(tree);
    }
    return AfterFailure(tree, e.r, kDiskWriteError);
  });
  Row row{"any", "disk full from there"};
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (results[i] == kNotReached) continue;
    Tally(row, results[i]);
    EXPECT_PRED1(UndoneOrKept, results[i])
        << "killed at " << jobs[i].first << ", then the disk full from operation " << jobs[i].second
        << " of the resuming pass: " << OutcomeName(results[i]);
  }
  PrintMatrix("Killed (at " + std::to_string(kills.size()) +
                  " points), then the disk full in the resuming pass:",
              {row});
}

void CrashMatrix::FullWhileUndoing(const std::vector<int>& failures) {
  // The disk fills at each operation of what follows a failure: the report,
  // the undo, the end. The undo needs no room: the board as it was before
  // the pass. The exit code is the failure's, or 101 where the report's own
  // lines met the full disk.
  struct Job {
    int failAt;
    int fullFrom;
  };
  std::vector<Job> jobs;
  for (int f : failures) {
    ASSERT_NE(f, 0);
    BbsTree scratch;
    Install(scratch, *board);
    Ended e = FullRun(scratch, 0, f);
    ASSERT_TRUE(e.failed) << f;
    for (int at = f + 1; at <= e.total; ++at) jobs.push_back({f, at});
  }
  std::vector<int> results = RunInChildren(jobs.size(), [&](size_t i) {
    BbsTree tree;
    Install(tree, *board);
    Ended e = FullRun(tree, jobs[i].fullFrom, jobs[i].failAt);
    if (!e.failed) return static_cast<int>(kNotReached);
    if (e.broken != 0) return e.broken;
    Code code = FaultEnv::TypicalCode((*seen)[static_cast<size_t>(jobs[i].failAt - 1)].op);
    if (e.r.code == kDiskWriteError && e.refused != 0) code = kDiskWriteError;
    return AfterFailure(tree, e.r, code);
  });
  Row row{"any", "failed, then full"};
  for (size_t i = 0; i < jobs.size(); ++i) {
    Tally(row, results[i]);
    EXPECT_PRED1(UndoneOrKept, results[i])
        << "operation " << jobs[i].failAt << " failed, then the disk full from operation "
        << jobs[i].fullFrom << ": " << OutcomeName(results[i]);
  }
  PrintMatrix("Failed (at " + std::to_string(failures.size()) +
                  " points), then the disk full at each operation after it:",
              {row});
}

void CrashMatrix::KilledOrPowerLostWhileUndoing(
    const std::function<std::vector<int>(const std::vector<FaultEnv::Seen>&)>& fills,
    bool everyLoss) {
  // Then the next `quillet V`, with room again. A live name the undo found
  // stays there at every operation until the kill.
  const Loss losses[] = {Loss::kDropAll, Loss::kDropData, Loss::kDropEntries};
  // The pass under the power-loss model copies nothing by the system: it
  // has a sequence of operations of its own.
  std::vector<FaultEnv::Seen> modelSeen;
  {
    BbsTree scratch;
    Install(scratch, *board);
    auto base = scratch.MakeEnv();
    PowerLossEnv disk(base.get());
    FaultEnv env(&disk);
    env.record = true;
    ASSERT_EQ(RunProgram(env, {"V"}).code, 0);
    modelSeen = std::move(env.seen);
  }
  struct Job {
    int fullFrom;
    int at;
    bool power;
    Loss loss;
  };
  std::vector<Job> jobs;
  int fillPoints = 0;
  auto add = [&](const std::vector<int>& points, bool power) {
    for (int full : points) {
      ASSERT_NE(full, 0);
      BbsTree scratch;
      Install(scratch, *board);
      auto base = scratch.MakeEnv();
      PowerLossEnv disk(base.get());
      FaultEnv env(power ? static_cast<Env*>(&disk) : base.get());
      env.fullFrom = full;
      RunProgram(env, {"V"});
      if (env.firstRefused() == 0) continue;  // after the run's last write
      ++fillPoints;
      for (int at = env.firstRefused(); at <= env.total(); ++at) {
        if (!power) {
          jobs.push_back({full, at, false, Loss::kKeepAll});
        } else if (everyLoss) {
          for (Loss loss : losses) jobs.push_back({full, at, true, loss});
        } else {
          jobs.push_back({full, at, true, losses[jobs.size() % std::size(losses)]});
        }
      }
    }
  };
  add(fills(*seen), false);
  add(fills(modelSeen), true);
  std::vector<int> results = RunInChildren(jobs.size(), [&](size_t i) {
    const Job& j = jobs[i];
    BbsTree tree;
    Install(tree, *board);
    if (j.power) {
      if (!PassLosingPower(tree, j.at, j.loss, 0, j.fullFrom)) return static_cast<int>(kNotReached);
    } else {
      int killed = KilledRun(tree, j.at, true, j.fullFrom);
      if (killed != 0) return killed;
    }
    if (int crash = AfterCrash(tree)) return crash;
    return Recovers(tree);
  });
  Row killed{"any", "process ends there"};
  Row lost{"any", "power lost there"};
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& j = jobs[i];
    Tally(j.power ? lost : killed, results[i]);
    EXPECT_EQ(results[i], kIdentical)
        << "disk full from operation " << j.fullFrom << ", then "
        << (j.power ? "power lost (" + std::string(LossName(j.loss)) + ")" : "killed")
        << " at operation " << j.at << ": " << OutcomeName(results[i]);
  }
  PrintMatrix("Disk full (at " + std::to_string(fillPoints) +
                  " points), then killed or power lost at each operation of the run's end:",
              {killed, lost});
}

TEST_F(CrashMatrix, DiskFullFromAnOperation) {
  std::vector<int> points;
  std::map<Op, std::vector<int>> sequenceOf;
  for (size_t i = 0; i < seen->size(); ++i)
    sequenceOf[(*seen)[i].op].push_back(static_cast<int>(i + 1));
  for (Op op : kKinds) {
    for (int nth : PointsOf(*seen, op, Long() ? 400 : 12)) {
      points.push_back(sequenceOf[op][static_cast<size_t>(nth - 1)]);
    }
  }
  FullFrom(points);
}

TEST_F(CrashMatrix, DiskFullInAResumingPass) {
  // Kills right after each step that changes the names, and in the record
  // loop; the disk full at every one of the first operations of the
  // resuming pass (where it reads the marker and makes its backups), then
  // at points spread over the rest.
  const int n = static_cast<int>(seen->size());
  std::vector<int> kills = AfterEachNameStep(*seen);
  kills.push_back(n / 3);
  kills.push_back(n * 2 / 3);
  const int first = Long() ? 60 : 12;
  std::vector<int> points = Every(1, first);
  for (int at : Every(first, n, (n - first) / (Long() ? 60 : 4))) points.push_back(at);
  FullInAResumingPass(kills, points);
}

TEST_F(CrashMatrix, DiskFullWhileUndoing) {
  // Failures at the second new file put in place (the first one goes
  // back), the second new file's creation, the first record, one in the
  // middle of the record loop and the marker's sync.
  const std::vector<FaultEnv::Seen>& s = *seen;
  const int n = static_cast<int>(s.size());
  int created = FirstOf(s, Op::kCreate, kExtFile.fresh);
  std::vector<int> failures = {
      FirstOf(s, Op::kRename, kExtFile.fresh), created, FirstOf(s, Op::kRead, "USERS.BBS", created),
      FirstOf(s, Op::kRead, "USERS.BBS", n / 2), FirstOf(s, Op::kSync, kMarkerName)};
  if (Long()) {
    for (int at : {FirstOf(s, Op::kCreate, kUsersFile.fresh), FirstOf(s, Op::kLink, "USERSPB.BBS"),
                   FirstOf(s, Op::kWrite, kExtFile.fresh, n * 3 / 4)}) {
      failures.push_back(at);
    }
  }
  FullWhileUndoing(failures);
}

TEST_F(CrashMatrix, KilledOrPowerLostWhileUndoingAFullDisk) {
  // Full at the first record of the new extended file, in the record
  // loop, and at the marker's write.
  KilledOrPowerLostWhileUndoing(
      [](const std::vector<FaultEnv::Seen>& s) {
        const int n = static_cast<int>(s.size());
        std::vector<int> points = {FirstOf(s, Op::kWrite, kExtFile.fresh),
                                   FirstOf(s, Op::kWrite, kUsersFile.fresh, n / 2),
                                   FirstOf(s, Op::kWrite, kMarkerName)};
        if (Long()) {
          points.push_back(FirstOf(s, Op::kWrite, kUsersFile.fresh));
          points.push_back(FirstOf(s, Op::kWrite, kExtFile.fresh, n / 4));
          points.push_back(FirstOf(s, Op::kWrite, kExtFile.fresh, n * 3 / 4));
        }
        return points;
      },
      Long());
}

// The same sweeps at every operation, over a board of a few users (a pass
// of under two hundred operations; QUILLET_LONG=1 takes 60 users).
class FullDiskEveryOperation : public CrashMatrix {
 protected:
  static void SetUpTestSuite() { RecordCleanPassOver(MakeBoard(Long() ? 60 : 9)); }
  static int Ops() { return static_cast<int>(seen->size()); }
};

TEST_F(FullDiskEveryOperation, OfAPass) {
  FullFrom(Every(1, Ops()));
}

TEST_F(FullDiskEveryOperation, OfAResumingPass) {
  // A resuming pass is no longer than a clean one plus its marker's work.
  // Every third operation from a first that moves with the kill, so that
  // over the kills every operation is met (every operation after every kill
  // with QUILLET_LONG=1).
  std::vector<int> kills = AfterEachNameStep(*seen);
  kills.push_back(Ops() / 2);
  const int stride = Long() ? 1 : 3;
  for (size_t k = 0; k < kills.size(); ++k) {
    FullInAResumingPass({kills[k]}, Every(1 + static_cast<int>(k) % stride, Ops() + 8, stride));
  }
}

TEST_F(FullDiskEveryOperation, OfAnUndo) {
  // Failures at every fourth operation on the user files and the marker
  // (every one with QUILLET_LONG=1), up to the marker's write.
  std::vector<int> failures;
  int to = LastOf(*seen, Op::kWrite, kMarkerName);
  for (int at = 1, nth = 0; at <= to; ++at) {
    std::string path = Upper((*seen)[static_cast<size_t>(at - 1)].path);
    if (path.find("USERS") == std::string::npos && path.find(kMarkerName) == std::string::npos) {
      continue;
    }
    if (nth++ % (Long() ? 1 : 4) == 0) failures.push_back(at);
  }
  FullWhileUndoing(failures);
}

TEST_F(FullDiskEveryOperation, ThenKilledOrPowerLostInItsUndo) {
  // The disk full from every eighth write (every write with QUILLET_LONG=1),
  // then each operation of the run's end killed and losing power, with each
  // kind of loss.
  KilledOrPowerLostWhileUndoing(
      [](const std::vector<FaultEnv::Seen>& s) {
        std::vector<int> writes;
        for (size_t i = 0; i < s.size(); ++i) {
          if (s[i].op == Op::kWrite) writes.push_back(static_cast<int>(i + 1));
        }
        std::vector<int> points;
        for (size_t i = 0; i < writes.size(); i += Long() ? 1 : 8) points.push_back(writes[i]);
        return points;
      },
      true);
}

}  // namespace
}  // namespace quillet::testing

#endif  // _WIN32
