#ifndef QUILLET_TESTS_VALIDATE_BOARD_H_
#define QUILLET_TESTS_VALIDATE_BOARD_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bbs_tree.h"
#include "support/board.h"
#include "support/fault_env.h"
#include "support/journal_effect.h"
#include "support/power_loss_env.h"
#include "validate/harness.h"
#include "validate/marker.h"

namespace quillet::testing {

struct Files {
  std::string users;
  std::string exts;
  // What the validation journal says took effect (JournalEffect).
  std::string journal = {};
};

inline std::string JournalEffectOf(const BbsTree& tree) {
  return JournalEffect(tree.ReadUserFile("QUILLET.JNL"));
}

inline Files NewFiles(const BbsTree& tree) {
  return {tree.ReadUserFile("USERS.BBS"), tree.ReadUserFile("USERSPB.BBS"), JournalEffectOf(tree)};
}

// Installs `b` in a tree of its own and runs one clean pass with every file
// operation recorded: the files it leaves and the operations, the points a
// fault test fails or kills in turn.
inline void RecordCleanPass(const Board& b, Files* clean, std::vector<FaultEnv::Seen>* seen) {
  BbsTree tree;
  Install(tree, b);
  auto base = tree.MakeEnv();
  FaultEnv env(base.get());
  env.record = true;
  ASSERT_EQ(RunProgram(env, {"V"}).code, 0);
  *clean = NewFiles(tree);
  *seen = env.seen;
}

// Runs a pass on `tree` that loses power at its `at`th file operation: that
// operation and every later one do nothing (a write there is torn), then the
// files are left as `loss` says. With `at` 0 the power goes once the pass has
// ended; `failAt` makes an operation of the sequence fail first, and with
// `fullFrom` the disk is full from that operation on. False when the pass
// had fewer operations.
inline bool PassLosingPower(const BbsTree& tree, int at, Loss loss, int failAt = 0,
                            int fullFrom = 0) {
  auto base = tree.MakeEnv();
  PowerLossEnv disk(base.get());
  FaultEnv env(&disk);
  env.crashAt = at;
  env.tearWrites = true;
  env.failAtAny = failAt;
  env.fullFrom = fullFrom;
  RunProgram(env, {"V"});
  EXPECT_EQ(disk.LosePower(loss), kOk);
  return at == 0 || env.crashed();
}

// Each user file has a complete copy, live or backup: of the original, or of
// what a clean pass makes of it (once a pass is complete, the next one starts
// from its result).
inline ::testing::AssertionResult Recoverable(const BbsTree& tree, const Board& b,
                                              const Files& clean) {
  std::string users = Bytes(b.users);
  std::string exts = Bytes(b.exts);
  auto complete = [&](const char* name, const std::string& original, const std::string& done) {
    std::string bytes = tree.ReadUserFile(name);
    return bytes == original || bytes == done;
  };
  bool u = complete("USERS.BBS", users, clean.users) || complete("USERS.BAK", users, clean.users);
  bool x = complete("USERSPB.BBS", exts, clean.exts) || complete("USERSPB.BAK", exts, clean.exts);
  if (u && x) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << (u ? "" : "no complete USERS file ") << (x ? "" : "no complete USERSPB file");
}

// What a failed pass leaves: the user files as it found them (both live
// names byte for byte, no backup, none of the pass's own files, no marker),
// or, once both new files were in place, the pass standing: the new files
// under the live names, each old file as its backup or, while a commit
// record is left for the next pass, still under the pass's second name.
inline ::testing::AssertionResult AsFoundOrFinished(const BbsTree& tree, const Board& b,
                                                    const Files& clean) {
  for (const char* fresh : {"USERS.QNW", "USERSPB.QNW"}) {
    if (FileExists(tree.UserFile(fresh))) return ::testing::AssertionFailure() << fresh << " left";
  }
  bool marker = FileExists(tree.UserFile(std::string(kMarkerName)));
  if (marker) {
    auto env = tree.MakeEnv();
    if (!FindMarker(*env, tree.userDir() + "/").committed) {
      return ::testing::AssertionFailure() << "a marker that commits nothing";
    }
  }
  Files live = NewFiles(tree);
  auto none = [&](const char* name) { return !FileExists(tree.UserFile(name)); };
  // The journal holds the pass as one entry in effect once it stands, and
  // none where it was undone.
  bool found = !marker && live.journal.empty() && live.users == Bytes(b.users) &&
               live.exts == Bytes(b.exts) && none("USERS.BAK") && none("USERSPB.BAK") &&
               none("USERS.QBK") && none("USERSPB.QBK");
  // The old file of one user file: the backup, or its second name beside
  // the commit record.
  auto old = [&](const char* backup, const char* keep, const std::string& original) {
    return (tree.ReadUserFile(backup) == original && none(keep)) ||
           (marker && tree.ReadUserFile(keep) == original && none(backup));
  };
  bool finished = live.users == clean.users && live.exts == clean.exts &&
                  (live.journal == clean.journal || (marker && live.journal.empty())) &&
                  old("USERS.BAK", "USERS.QBK", Bytes(b.users)) &&
                  old("USERSPB.BAK", "USERSPB.QBK", Bytes(b.exts));
  if (found || finished) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "neither as found nor the finished pass";
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_VALIDATE_BOARD_H_
