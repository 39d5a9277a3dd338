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

#include <filesystem>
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
#include "support/fault_env.h"
#include "validate/board.h"
#include "validate/harness.h"
#include "validate/marker.h"
#include "validate/revert.h"

namespace quillet::testing {
namespace {

// The revert of pass `of` that `bbsfile revert` would run now: every user
// of that pass that no revert in effect put back yet, at its own record.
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

}  // namespace
}  // namespace quillet::testing
