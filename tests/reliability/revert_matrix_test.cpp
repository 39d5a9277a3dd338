// A revert under kills, failures, a full disk and power losses, at every
// operation. A board of a few users and one clean pass over it; then the
// revert of that pass, the program's own pass with the changes to put back,
// run in-process as `bbsfile revert` runs it. At each operation of a clean
// revert it is killed (a write there torn), that operation fails with the
// codes a file system gives for its kind, the disk is full from there, or
// the power goes. Afterwards the board is as before the revert (the
// validated files, the journal holding no revert in effect) or as after it
// (the files before the pass, byte for byte, the revert's entry done),
// never in between; a failed revert reports its failure's code. Then the
// revert run again as a sysop would (a fresh plan from the journal), or
// nothing where it stood, gives the board after the revert, and the next
// `quillet V` validates the same users as the first pass did.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bbsfile/journal_read.h"
#include "bbsfile/tool_error.h"
#include "host/board_names.h"
#include "platform/screen_console.h"
#include "run/quillet.h"
#include "support/bbs_tree.h"
#include "support/board.h"
#include "support/dos_names.h"
#include "support/fault_env.h"
#include "support/power_loss_env.h"
#include "validate/board.h"
#include "validate/harness.h"
#include "validate/marker.h"
#include "validate/outcome.h"
#include "validate/revert.h"

#ifndef _WIN32
#include "pool.h"
#endif

namespace quillet::testing {
namespace {

// The revert of the newest pass that `bbsfile revert --pass last` would
// run now: every user of that pass that no revert in effect put back yet,
// each at its own record.
// An empty plan: nothing is left to put back.
RevertPlan FreshPlan(Env& env, const BbsTree& tree) {
  const std::string path = tree.UserFile(std::string(kJournalName));
  bbsfile::Journal journal = bbsfile::ReadJournal(env, path);
  std::string why;
  const bbsfile::JournalEntry* pass = bbsfile::SelectPass(journal, "last", &why);
  RevertPlan plan;
  if (pass == nullptr) return plan;
  plan.of = pass->number;
  std::set<uint64_t> putBack;
  for (const bbsfile::JournalEntry& e : journal.entries) {
    if (!e.revert || !e.done || e.of != pass->number) continue;
    for (const JournalUser& b : bbsfile::EntryUsers(env, path, e.number)) {
      putBack.insert(b.passRecord);
    }
  }
  for (JournalUser& u : bbsfile::EntryUsers(env, path, pass->number)) {
    if (putBack.count(u.record) == 0) plan.at[u.record] = std::move(u);
  }
  return plan;
}

struct Reverted {
  RunReport report;
  std::string screen;
};

// The revert of `plan`, run on `env` as `bbsfile revert` runs it.
Reverted RunRevert(Env& env, const RevertPlan& plan) {
  ScreenConsole con(80, 200);
  RevertChanges changes(plan);
  Reverted r;
  r.report = RunAndReport(env, con, {"V"}, &changes);
  r.screen = con.Text();
  return r;
}

// The board of the suite, validated by one clean pass.
void Validated(const BbsTree& tree, const Board& b) {
  Install(tree, b);
  auto env = tree.MakeEnv();
  ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
}

// A revert while a pass holds the lock: the pass is under way (at its
// first write to a new file of its own) when the revert starts. It is
// refused with 5 and leaves every file of the user directory as it was;
// the pass then ends as it would have.
TEST(RevertLock, ARevertWhileAPassHoldsTheLockIsRefusedAndChangesNothing) {
  BbsTree tree;
  Board b = MakeBoard(12);
  Validated(tree, b);
  const Files validated = NewFiles(tree);
  auto base = tree.MakeEnv();
  RevertPlan plan = FreshPlan(*base, tree);
  ASSERT_FALSE(plan.at.empty());

  auto userDir = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(tree.userDir())) {
      files[e.path().filename().string()] = ReadFile(e.path().string());
    }
    return files;
  };
  FaultEnv passEnv(base.get());
  bool tried = false;
  Reverted refused;
  std::map<std::string, std::string> before, after;
  passEnv.afterOp = [&](Op op) {
    if (tried || op != Op::kWrite || passEnv.lastPath().find(kUsersFile.fresh) == std::string::npos)
      return;
    tried = true;
    before = userDir();
    auto revertEnv = tree.MakeEnv();
    refused = RunRevert(*revertEnv, plan);
    after = userDir();
  };
  // A second pass: nobody is waiting that a template validates, so it
  // changes no user, but it takes the lock all the same.
  EXPECT_EQ(RunProgram(passEnv, {"V"}).code, 0);
  ASSERT_TRUE(tried);
  EXPECT_EQ(refused.report.code, 5) << refused.screen;
  EXPECT_NE(refused.screen.find("Another pass is running on this user base"), std::string::npos)
      << refused.screen;
  EXPECT_TRUE(before == after);
  Files now = NewFiles(tree);
  EXPECT_EQ(now.users, validated.users);
  EXPECT_EQ(now.exts, validated.exts);
  EXPECT_EQ(now.journal, validated.journal);
}

#ifndef _WIN32

// What a point of the matrix came to, beyond the pass's outcomes: the
// board between the two states, a second revert that did not end with 0,
// the board not the one after the revert once all was done.
enum RevertOutcome : int {
  kBetween = 30,
  kAgainFailed = 31,
  kNotAfter = 32,
  kJournalUnreadable = 33,
};

const char* RevertOutcomeName(int o) {
  switch (o) {
    case kBetween:
      return "the board is neither as before the revert nor as after it";
    case kAgainFailed:
      return "the revert run again did not end with 0";
    case kNotAfter:
      return "the board is not as after the revert once all is done";
    case kJournalUnreadable:
      return "the journal could not be read as bbsfile reads it";
    default:
      return OutcomeName(o);
  }
}

// Where a board stands after a revert that ended.
enum class State {
  kBefore,     // the validated files, the revert nowhere in the journal's effect
  kAfter,      // the files before the pass, the revert's entry done
  kUnsettled,  // the files before the pass, the entry's done line for the next run to write
  kBetween,
};

// The board (15 users, four of them validated; QUILLET_LONG=1 takes 60),
// the files of the pass, of its revert and of the pass after, and the
// operations of a clean revert: made once for the suite.
class RevertMatrix : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    board = new Board(MakeBoard(Long() ? 60 : 15));
    validated = new Files;
    reverted = new Files;
    again = new Files;
    seen = new std::vector<FaultEnv::Seen>;
    modelSeen = new std::vector<FaultEnv::Seen>;
    BbsTree tree;
    Validated(tree, *board);
    *validated = NewFiles(tree);
    ASSERT_NE(validated->users, Bytes(board->users)) << "the pass validated nobody";
    auto base = tree.MakeEnv();
    {
      FaultEnv env(base.get());
      env.record = true;
      Reverted r = RunRevert(env, FreshPlan(*base, tree));
      ASSERT_EQ(r.report.code, 0) << r.screen;
      *seen = env.seen;
    }
    *reverted = NewFiles(tree);
    ASSERT_EQ(reverted->users, Bytes(board->users));
    ASSERT_EQ(reverted->exts, Bytes(board->exts));
    ASSERT_NE(reverted->journal, validated->journal);
    ASSERT_TRUE(FreshPlan(*base, tree).at.empty());
    ASSERT_EQ(RunProgram(*base, {"V"}).code, 0);
    *again = NewFiles(tree);
    ASSERT_EQ(again->users, validated->users);
    ASSERT_EQ(again->exts, validated->exts);
    // Under the power-loss model the system copies nothing: a sequence of its own.
    BbsTree model;
    Validated(model, *board);
    auto modelBase = model.MakeEnv();
    PowerLossEnv disk(modelBase.get());
    FaultEnv env(&disk);
    env.record = true;
    ASSERT_EQ(RunRevert(env, FreshPlan(*modelBase, model)).report.code, 0);
    *modelSeen = env.seen;
  }
  static void TearDownTestSuite() {
    delete board;
    delete validated;
    delete reverted;
    delete again;
    delete seen;
    delete modelSeen;
  }
  static int Ops() { return static_cast<int>(seen->size()); }

  static bool Gone(const BbsTree& tree, std::string_view name) {
    return !FileExists(tree.UserFile(std::string(name)));
  }

  static State StateOf(const BbsTree& tree) {
    Files now = NewFiles(tree);
    bool own =
        !Gone(tree, kUsersFile.fresh) || !Gone(tree, kExtFile.fresh) || !Gone(tree, kMarkerName);
    if (now.users == validated->users && now.exts == validated->exts &&
        now.journal == validated->journal && !own) {
      return State::kBefore;
    }
    if (now.users == reverted->users && now.exts == reverted->exts) {
      if (now.journal == reverted->journal) return State::kAfter;
      if (now.journal == validated->journal) return State::kUnsettled;
    }
    return State::kBetween;
  }

  // Each live name holds a whole file, the validated one or the reverted
  // one (or, on the way of renames, none while the marker commits), and a
  // backup that exists is a whole file too: 0, or what is wrong.
  static int Whole(const BbsTree& tree) {
    std::string marker = ReadFile(tree.UserFile(std::string(kMarkerName)));
    auto whole = [&](const char* live, const char* backup, const std::string& a,
                     const std::string& b) {
      std::string path = tree.UserFile(live);
      bool window = marker.find(std::string(live) + " RENAME ") != std::string::npos &&
                    marker.find("COMMIT") != std::string::npos;
      if (!FileExists(path) && !window) return static_cast<int>(kLiveNameMissing);
      if (FileExists(path) && ReadFile(path) != a && ReadFile(path) != b) {
        return static_cast<int>(kLiveNotWhole);
      }
      std::string bak = tree.UserFile(backup);
      if (FileExists(bak) && ReadFile(bak) != a && ReadFile(bak) != b) {
        return static_cast<int>(kIncompleteBackup);
      }
      return 0;
    };
    int users = whole("USERS.BBS", "USERS.BAK", validated->users, reverted->users);
    return users != 0 ? users
                      : whole("USERSPB.BBS", "USERSPB.BAK", validated->exts, reverted->exts);
  }

  // Checks after every operation that changes which files exist.
  static void Watch(FaultEnv& env, const BbsTree& tree, int* broken) {
    env.afterOp = [&tree, broken](Op op) {
      if (*broken != 0) return;
      if (op == Op::kRename || op == Op::kDelete || op == Op::kCreate || op == Op::kLink) {
        *broken = Whole(tree);
      }
    };
  }

  // Whether the revert stood: its files are in place, or its marker
  // commits them and they wait, whole, for the next run to put them there.
  // (A power loss may have taken the new files away again: then it did
  // not, and the next run clears its marker.)
  static bool Stood(Env& env, const BbsTree& tree) {
    State s = StateOf(tree);
    if (s == State::kAfter || s == State::kUnsettled) return true;
    auto ready = [&](const char* live, std::string_view fresh, const std::string& want) {
      return tree.ReadUserFile(live) == want || tree.ReadUserFile(std::string(fresh)) == want;
    };
    return FindMarker(env, tree.userDir() + "/").committed &&
           ready("USERS.BBS", kUsersFile.fresh, reverted->users) &&
           ready("USERSPB.BBS", kExtFile.fresh, reverted->exts);
  }

  // What follows a revert that ended, as a sysop goes on: nothing where the
  // revert stood; else the revert again, with a fresh plan from the journal
  // of the users no revert in effect put back yet. The board must then be
  // as after the revert, and the next pass must validate the same users as
  // the first one did.
  static int GoesOn(const BbsTree& tree) {
    auto base = tree.MakeEnv();
    if (!Stood(*base, tree)) {
      RevertPlan plan;
      try {
        plan = FreshPlan(*base, tree);
      } catch (const bbsfile::ToolError&) {
        return kJournalUnreadable;
      }
      if (!plan.at.empty()) {
        FaultEnv env(base.get());
        int broken = 0;
        Watch(env, tree, &broken);
        Reverted r = RunRevert(env, plan);
        if (broken != 0) return broken;
        if (r.report.code != 0) return kAgainFailed;
      }
      if (StateOf(tree) != State::kAfter) return kNotAfter;
    }
    if (RunProgram(*base, {"V"}).code != 0) return kRerunFailed;
    Files now = NewFiles(tree);
    if (now.users != again->users) return kUsersDiffer;
    if (now.exts != again->exts) return kExtsDiffer;
    if (!Gone(tree, kMarkerName)) return kMarkerLeft;
    if (now.journal != again->journal) {
    }
    return kIdentical;
  }

  // A revert that ended after a failure with `code` at `failed`: it failed
  // with that code and left the board as before, or it stood (the failure
  // came once its files were in place, or was one it goes past).
  static int AfterFailure(const BbsTree& tree, const Reverted& r, Code code,
                          const FaultEnv::Seen& failed, int* state) {
    State s = StateOf(tree);
    *state = static_cast<int>(s);
    if (s == State::kBetween) return kBetween;
    if (r.report.code == 0 && s == State::kBefore) return kNotUndone;
    if (r.report.code != 0 && s == State::kBefore && r.report.passStands) return kWrongReport;
    std::string name = Upper(BaseName(failed.path));
    Code also = code;
    // A log that cannot be opened ends the run with 1 before the board is
    // touched.
    if (name == "Q.LOG" && r.report.step == RunStep::kLogFile) also = 1;
    // A board file the system says is not there when it is: a live user
    // file is then read from its backup, which is not the live file the
    // revert must put in place over; a journal is then made anew, over the
    // one there. Either way the revert refuses with 5, touching nothing.
    bool boardFile = name == "USERS.BBS" || name == "USERSPB.BBS" || name == kJournalName;
    if (failed.op == Op::kOpen && boardFile && (code == 2 || code == 3)) also = 5;
    if (r.report.code != 0 && r.report.code != code && r.report.code != also) {
      return kWrongExitCode;
    }
    return GoesOn(tree);
  }

  static inline Board* board = nullptr;
  static inline Files* validated = nullptr;  // after the pass
  static inline Files* reverted = nullptr;   // after its revert
  static inline Files* again = nullptr;      // after the next pass
  static inline std::vector<FaultEnv::Seen>* seen = nullptr;
  static inline std::vector<FaultEnv::Seen>* modelSeen = nullptr;
};

const Op kKinds[] = {Op::kOpen,   Op::kCreate, Op::kRead, Op::kWrite, Op::kClose, Op::kRename,
                     Op::kDelete, Op::kSync,   Op::kCopy, Op::kLink,  Op::kOther};

// One line of the printed matrix: of the points tried, how many ended
// right, and how the faulted revert had left the board: as before it, as
// after it (its done line maybe for the next run to write), or, after a
// kill or a power loss, in the middle of putting its files in place, which
// the next run finishes or clears.
struct Row {
  std::string how;
  int tried = 0;
  int right = 0;
  int before = 0;  // the revert had not taken effect
  int after = 0;   // it had
};

void PrintMatrix(const std::string& title, const std::map<Op, Row>& rows) {
  std::cout << title << "\n"
            << std::left << std::setw(10) << "operation" << std::setw(24) << "fault" << std::right
            << std::setw(8) << "points" << std::setw(8) << "right" << std::setw(8) << "before"
            << std::setw(8) << "after"
            << "\n";
  Row all;
  for (Op op : kKinds) {
    auto it = rows.find(op);
    if (it == rows.end()) continue;
    const Row& r = it->second;
    std::cout << std::left << std::setw(10) << OpName(op) << std::setw(24) << r.how << std::right
              << std::setw(8) << r.tried << std::setw(8) << r.right << std::setw(8) << r.before
              << std::setw(8) << r.after << "\n";
    all.tried += r.tried;
    all.right += r.right;
    all.before += r.before;
    all.after += r.after;
  }
  std::cout << std::left << std::setw(34) << "all" << std::right << std::setw(8) << all.tried
            << std::setw(8) << all.right << std::setw(8) << all.before << std::setw(8) << all.after
            << "\n";
}

// A job's result as the child's status: the outcome, and in the upper bits
// how the board stood right after the faulted revert (1 before, 2 after).
int Packed(int outcome, State s) {
  int stood = s == State::kBefore ? 1 : s == State::kBetween ? 0 : 2;
  return outcome | stood << 6;
}
void Tally(Row& row, int packed) {
  ++row.tried;
  row.right += (packed & 63) == kIdentical;
  row.before += packed >> 6 == 1;
  row.after += packed >> 6 == 2;
}

TEST_F(RevertMatrix, FailedOperations) {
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
    int at;
  };
  std::vector<Job> jobs;
  std::map<Op, int> nthOf;
  for (int at = 1; at <= Ops(); ++at) {
    Op op = (*seen)[static_cast<size_t>(at - 1)].op;
    int nth = ++nthOf[op];
    auto list = codes.find(op);
    if (list == codes.end()) continue;
    for (Code c : list->second) jobs.push_back({op, nth, c, at});
  }
  std::vector<int> results = RunInChildren(jobs.size(), [&](size_t i) {
    const Job& j = jobs[i];
    BbsTree tree;
    Validated(tree, *board);
    auto base = tree.MakeEnv();
    RevertPlan plan = FreshPlan(*base, tree);
    FaultEnv env(base.get());
    env.failOp = j.op;
    env.failAt = j.nth;
    env.failCode = j.code;
    int broken = 0;
    Watch(env, tree, &broken);
    Reverted r = RunRevert(env, plan);
    if (!env.failed()) return static_cast<int>(kNotReached);
    if (broken != 0) return broken;
    int state = 0;
    int outcome = AfterFailure(tree, r, j.code, (*seen)[static_cast<size_t>(j.at - 1)], &state);
    return Packed(outcome, static_cast<State>(state));
  });
  std::map<Op, Row> rows;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& j = jobs[i];
    Row& row = rows[j.op];
    std::string how;
    for (Code c : codes.at(j.op)) how += (how.empty() ? "fails " : ",") + std::to_string(c);
    row.how = how;
    Tally(row, results[i]);
    EXPECT_EQ(results[i] & 63, kIdentical)
        << OpName(j.op) << " #" << j.nth << " (operation " << j.at << ", "
        << (*seen)[static_cast<size_t>(j.at - 1)].path << ") failed with " << j.code << ": "
        << RevertOutcomeName(results[i] & 63);
  }
  PrintMatrix("A revert's operations failed (" + std::to_string(board->users.size()) + " users, " +
                  std::to_string(Ops()) + " operations in a clean revert):",
              rows);
}

TEST_F(RevertMatrix, DiskFullFromAnOperation) {
  // The revert ends with 101 and leaves the board as before, for its undo
  // needs no room; or, full once its files were in place, stands.
  std::vector<int> results = RunInChildren(static_cast<size_t>(Ops()), [&](size_t i) {
    BbsTree tree;
    Validated(tree, *board);
    auto base = tree.MakeEnv();
    RevertPlan plan = FreshPlan(*base, tree);
    FaultEnv env(base.get());
    env.fullFrom = static_cast<int>(i) + 1;
    int broken = 0;
    Watch(env, tree, &broken);
    Reverted r = RunRevert(env, plan);
    if (env.firstRefused() == 0) return static_cast<int>(kNotReached);
    if (broken != 0) return broken;
    int state = 0;
    int outcome = AfterFailure(tree, r, kDiskWriteError, (*seen)[i], &state);
    return Packed(outcome, static_cast<State>(state));
  });
  std::map<Op, Row> rows;
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i] == kNotReached) continue;
    Op op = (*seen)[i].op;
    rows[op].how = "disk full from there";
    Tally(rows[op], results[i]);
    EXPECT_EQ(results[i] & 63, kIdentical)
        << "disk full from operation " << i + 1 << " (" << OpName(op) << " " << (*seen)[i].path
        << "): " << RevertOutcomeName(results[i] & 63);
  }
  PrintMatrix("Disk full from an operation of a revert on:", rows);
}

TEST_F(RevertMatrix, KilledOperations) {
  // The revert ends at the operation, a write there torn; every live name
  // is whole. Then the revert again where it had not stood, and a pass.
  std::vector<int> results = RunInChildren(static_cast<size_t>(Ops()), [&](size_t i) {
    BbsTree tree;
    Validated(tree, *board);
    int status = InChild([&] {
      auto base = tree.MakeEnv();
      RevertPlan plan = FreshPlan(*base, tree);
      FaultEnv env(base.get());
      env.killAt = static_cast<int>(i) + 1;
      env.tearWrites = true;
      int broken = 0;
      Watch(env, tree, &broken);
      env.afterOp = [inner = env.afterOp, &broken](Op op) {
        inner(op);
        if (broken != 0) std::_Exit(broken);
      };
      RunRevert(env, plan);
      return static_cast<int>(kNotKilled);
    });
    if (status != 77) return status;
    if (int whole = Whole(tree)) return whole;
    State s = StateOf(tree);
    return Packed(GoesOn(tree), s);
  });
  std::map<Op, Row> rows;
  for (size_t i = 0; i < results.size(); ++i) {
    Op op = (*seen)[i].op;
    rows[op].how = "process ends there";
    Tally(rows[op], results[i]);
    EXPECT_EQ(results[i] & 63, kIdentical)
        << "killed at operation " << i + 1 << " (" << OpName(op) << " " << (*seen)[i].path
        << "): " << RevertOutcomeName(results[i] & 63);
  }
  PrintMatrix("A revert killed at an operation:", rows);
}

TEST_F(RevertMatrix, PowerLostAtAnOperation) {
  // The power goes at the operation (a write there torn) and what was not
  // synced is lost, each kind of loss in turn at each point.
  const Loss losses[] = {Loss::kDropAll, Loss::kDropData, Loss::kDropEntries};
  const size_t n = modelSeen->size() * std::size(losses);
  std::vector<int> results = RunInChildren(n, [&](size_t i) {
    BbsTree tree;
    Validated(tree, *board);
    auto base = tree.MakeEnv();
    RevertPlan plan = FreshPlan(*base, tree);
    {
      PowerLossEnv disk(base.get());
      FaultEnv env(&disk);
      env.crashAt = static_cast<int>(i / std::size(losses)) + 1;
      env.tearWrites = true;
      RunRevert(env, plan);
      if (!env.crashed()) return static_cast<int>(kNotReached);
      if (disk.LosePower(losses[i % std::size(losses)]) != kOk) return static_cast<int>(kChildLost);
    }
    if (int whole = Whole(tree)) return whole;
    State s = StateOf(tree);
    return Packed(GoesOn(tree), s);
  });
  std::map<Op, Row> rows;
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i] == kNotReached) continue;
    const FaultEnv::Seen& at = (*modelSeen)[i / std::size(losses)];
    rows[at.op].how = "power lost there";
    Tally(rows[at.op], results[i]);
    EXPECT_EQ(results[i] & 63, kIdentical)
        << "power lost at operation " << i / std::size(losses) + 1 << " (" << OpName(at.op) << " "
        << at.path << "), " << LossName(losses[i % std::size(losses)]) << ": "
        << RevertOutcomeName(results[i] & 63);
  }
  PrintMatrix("Power lost at an operation of a revert (each with 3 kinds of loss):", rows);
}

// The number (from 1) of the first operation of `op` on a path holding
// `name` at or after operation `from` of `s`; 0 when there is none.
int FirstOf(const std::vector<FaultEnv::Seen>& s, Op op, std::string_view name, int from = 1) {
  for (size_t i = static_cast<size_t>(from - 1); i < s.size(); ++i) {
    if (s[i].op == op && Upper(s[i].path).find(name) != std::string::npos) {
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}

// A revert killed once its marker committed and before its journal entry
// got its done line: history shows it unfinished, and `bbsfile revert` run
// again makes its plan from that journal. The run then finishes the
// earlier revert (its done line) and goes on with the plan it was given,
// made before: every change of it is as before the pass already, so it has
// nothing to say of any user, and the journal holds the revert once.
TEST_F(RevertMatrix, ARevertRunAgainAfterOneKilledOnceCommittedIsNotJournaledTwice) {
  const int at = FirstOf(*seen, Op::kRename, kUsersFile.fresh);
  ASSERT_NE(at, 0);
  BbsTree tree;
  Validated(tree, *board);
  auto base = tree.MakeEnv();
  RevertPlan first = FreshPlan(*base, tree);
  ASSERT_EQ(InChild([&] {
              FaultEnv env(base.get());
              env.killAt = at;
              RunRevert(env, first);
              return static_cast<int>(kNotKilled);
            }),
            77);
  ASSERT_TRUE(FindMarker(*base, tree.userDir() + "/").committed);
  RevertPlan second = FreshPlan(*base, tree);
  ASSERT_FALSE(second.at.empty());
  Reverted r = RunRevert(*base, second);
  ASSERT_EQ(r.report.code, 0) << r.screen;
  Files now = NewFiles(tree);
  EXPECT_EQ(now.users, reverted->users);
  EXPECT_EQ(now.exts, reverted->exts);
  EXPECT_EQ(now.journal, reverted->journal);
}

// A line of the log that cannot be written once the revert's files are in
// place and its entry done: the run ends with the write's code, and its
// report says the revert stands, so that `bbsfile revert` does not tell the
// sysop that it left the user files as it found them.
TEST_F(RevertMatrix, ALogLineThatFailsOnceTheRevertIsDoneReportsItStanding) {
  const int done = FirstOf(*seen, Op::kDelete, kMarkerName);
  const int at = FirstOf(*seen, Op::kWrite, "Q.LOG", done);
  ASSERT_NE(at, 0);
  int nth = 0;
  for (int i = 1; i <= at; ++i) nth += (*seen)[static_cast<size_t>(i - 1)].op == Op::kWrite;
  BbsTree tree;
  Validated(tree, *board);
  auto base = tree.MakeEnv();
  RevertPlan plan = FreshPlan(*base, tree);
  FaultEnv env(base.get());
  env.failOp = Op::kWrite;
  env.failAt = nth;
  env.failCode = kDiskWriteError;
  Reverted r = RunRevert(env, plan);
  ASSERT_TRUE(env.failed());
  EXPECT_EQ(r.report.code, kDiskWriteError);
  EXPECT_EQ(StateOf(tree), State::kAfter);
  EXPECT_TRUE(r.report.passStands) << "the run's report says the revert did not stand";
}

#endif  // _WIN32

}  // namespace
}  // namespace quillet::testing
