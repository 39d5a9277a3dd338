// A pass that fails or is killed at any point must leave a complete copy of
// each user file (live or backup) at every moment, and the next pass must
// give the same files as one clean pass over the originals.

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "board.h"
#include "clean_pass_suite.h"
#include "harness.h"
#include "support/fault_env.h"
#include "validate/marker.h"

namespace quillet::testing {
namespace {

class CrashTest : public CleanPassSuite {
 protected:
  static void SetUpTestSuite() { RecordCleanPassOver(MakeBoard(300)); }

  // Runs the recovering pass on the tree's own env and compares it with the
  // clean one.
  static ::testing::AssertionResult RecoversToTheCleanPass(const BbsTree& tree) {
    auto env = tree.MakeEnv();
    return RerunOn(*env, tree).AsAssertion();
  }

  // The operations worth trying every time: everything on the user files and
  // the marker, renames, deletes, syncs and creations; of the rest (settings
  // and template reads for each user) every tenth.
  static bool Interesting(const FaultEnv::Seen& s, int nth) {
    return s.op == Op::kRename || s.op == Op::kDelete || s.op == Op::kSync || s.op == Op::kCreate ||
           s.path.find("USERS") != std::string::npos ||
           s.path.find(kMarkerName) != std::string::npos || nth % 10 == 1;
  }
};

TEST_F(CrashTest, EveryFailedOperationRecovers) {
  // A realistic failure for each kind; renames also fail with 5 once, which
  // with no backup there is the directory's refusal: the run ends with it.
  const std::vector<std::pair<Op, Code>> faults = {
      {Op::kOpen, 4},    {Op::kCreate, 5}, {Op::kRead, 100}, {Op::kWrite, 101}, {Op::kClose, 101},
      {Op::kRename, 17}, {Op::kRename, 5}, {Op::kDelete, 5}, {Op::kSync, 101},
  };
  std::map<std::string, std::pair<int, int>> matrix;  // kind/code -> tried, recovered
  for (const auto& [op, code] : faults) {
    int nth = 0;
    for (const FaultEnv::Seen& s : *seen) {
      if (s.op != op) continue;
      ++nth;
      if (!Interesting(s, nth)) continue;
      SCOPED_TRACE(std::string(OpName(op)) + " #" + std::to_string(nth) + " (" + s.path +
                   ") fails with " + std::to_string(code));
      BbsTree tree;
      Install(tree, *board);
      auto base = tree.MakeEnv();
      FaultEnv env(base.get());
      env.failOp = op;
      env.failAt = nth;
      env.failCode = code;
      // From the failure on: the undo never takes a live name away that is
      // there, and never writes to the marker (a full disk cannot stop it).
      std::map<std::string, bool> there;
      env.afterOp = [&](Op done) {
        if (!env.failed()) return;
        for (const char* live : {"USERS.BBS", "USERSPB.BBS"}) {
          bool now = FileExists(tree.UserFile(live));
          EXPECT_FALSE(there[live] && !now) << live << " gone at " << OpName(done);
          there[live] = there[live] || now;
        }
        bool marker = env.lastPath().find(kMarkerName) != std::string::npos;
        EXPECT_FALSE(marker && (done == Op::kWrite || done == Op::kCreate || done == Op::kOpen))
            << "the undo wrote to the marker";
      };
      RunResult r = RunProgram(env, {"V"});
      env.afterOp = nullptr;
      ASSERT_TRUE(env.failed());
      // A log that cannot be opened ends the run with 1; every other
      // failure ends it with its own code.
      bool logOpen =
          (op == Op::kOpen || op == Op::kCreate) && s.path.find("Q.LOG") != std::string::npos;
      EXPECT_EQ(r.code, logOpen ? 1 : code) << r.screen;
      ASSERT_TRUE(Recoverable(tree, *board, *clean));
      EXPECT_TRUE(AsFoundOrFinished(tree, *board, *clean));
      // A new file, once begun, holds what was written before the failure.
      Files partial = NewFiles(tree);
      if (partial.users != Bytes(board->users)) {
        EXPECT_TRUE(clean->users.starts_with(partial.users));
      }
      if (partial.exts != Bytes(board->exts)) {
        EXPECT_TRUE(clean->exts.starts_with(partial.exts));
      }
      ::testing::AssertionResult ok = RecoversToTheCleanPass(tree);
      EXPECT_TRUE(ok);
      auto& cell = matrix[std::string(OpName(op)) + " " + std::to_string(code)];
      ++cell.first;
      cell.second += static_cast<bool>(ok);
    }
  }
  for (const auto& [kind, cell] : matrix) {
    std::cout << "fail " << kind << ": " << cell.first << " points, " << cell.second
              << " identical after recovery\n";
  }
}

TEST_F(CrashTest, EveryKillPointRecovers) {
  int tried = 0, recovered = 0;
  std::map<Op, int> byKind;
  for (size_t i = 0; i < seen->size(); ++i) {
    if (!Interesting((*seen)[i], static_cast<int>(i))) continue;
    SCOPED_TRACE("killed at operation " + std::to_string(i + 1) + ": " + OpName((*seen)[i].op) +
                 " " + (*seen)[i].path);
    BbsTree tree;
    Install(tree, *board);
    auto base = tree.MakeEnv();
    FaultEnv env(base.get());
    env.crashAt = static_cast<int>(i + 1);
    env.tearWrites = true;
    RunProgram(env, {"V"});
    ASSERT_TRUE(env.crashed());
    ASSERT_TRUE(Recoverable(tree, *board, *clean));
    bool ok = RecoversToTheCleanPass(tree);
    EXPECT_TRUE(ok);
    ++tried;
    recovered += ok;
    ++byKind[(*seen)[i].op];
  }
  std::cout << "killed at " << tried << " of " << seen->size() << " operations, " << recovered
            << " identical after recovery (";
  for (const auto& [op, n] : byKind) std::cout << " " << OpName(op) << " " << n;
  std::cout << " )\n";
}

TEST_F(CrashTest, AKilledRecoveryRecoversToo) {
  const size_t n = seen->size();
  for (size_t first : {n / 20, n / 3, n / 2, n - 2}) {
    for (size_t second : {size_t{3}, n / 10, n / 2, n - 3}) {
      SCOPED_TRACE("killed at " + std::to_string(first) + ", then at " + std::to_string(second));
      BbsTree tree;
      Install(tree, *board);
      for (size_t at : {first, second}) {
        auto base = tree.MakeEnv();
        FaultEnv env(base.get());
        env.crashAt = static_cast<int>(at);
        env.tearWrites = true;
        RunProgram(env, {"V"});
        ASSERT_TRUE(Recoverable(tree, *board, *clean));
      }
      EXPECT_TRUE(RecoversToTheCleanPass(tree));
    }
  }
}

TEST_F(CrashTest, ACompleteCopyExistsAtEveryMoment) {
  BbsTree tree;
  Install(tree, *board);
  auto base = tree.MakeEnv();
  FaultEnv env(base.get());
  int checked = 0;
  env.afterOp = [&](Op op) {
    if (op == Op::kRead || op == Op::kOther) return;
    ++checked;
    ASSERT_TRUE(Recoverable(tree, *board, *clean));
  };
  ASSERT_EQ(RunProgram(env, {"V"}).code, 0);
  EXPECT_GT(checked, 0);
}

TEST_F(CrashTest, TheMarkerGoesToDiskBeforeEachNewFile) {
  BbsTree tree;
  Install(tree, *board);
  auto base = tree.MakeEnv();
  FaultEnv env(base.get());
  env.record = true;
  std::vector<std::string> markerAtCreate;
  std::vector<std::string> markerAtRename;
  env.afterOp = [&](Op op) {
    const FaultEnv::Seen& last = env.seen.back();
    std::string marker = tree.ReadUserFile(std::string(kMarkerName));
    if (op == Op::kRename) markerAtRename.push_back(marker);
    bool userFile = last.path.ends_with(".BBS");
    if (op == Op::kCreate && userFile) {
      markerAtCreate.push_back(marker);
    }
  };
  ASSERT_EQ(RunProgram(env, {"V"}).code, 0);
  // Nothing is there to keep before the first new file: the first backup
  // is made without a marker, which comes just before the first create.
  ASSERT_EQ(markerAtRename.size(), 2u);
  EXPECT_EQ(markerAtRename[0], "");
  EXPECT_NE(markerAtRename[1].find("\r\nUSERS.BAK\r\n"), std::string::npos);
  ASSERT_EQ(markerAtCreate.size(), 2u);
  EXPECT_NE(markerAtCreate[0].find("\r\nUSERS.BAK\r\n"), std::string::npos);
  EXPECT_EQ(markerAtCreate[0].find("USERSPB.BAK"), std::string::npos);
  EXPECT_NE(markerAtCreate[1].find("\r\nUSERSPB.BAK\r\n"), std::string::npos);
}

// The resuming pass says what it keeps.
class ResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    b = MakeBoard(12);
    Install(tree, b);
  }
  // Fails the `nth` operation of `op` on paths holding `path` with `code`;
  // then each of `undoFails` too, so that the undo stops there.
  int FailAt(Op op, int nth, Code code, const std::string& path = "",
             std::vector<FaultEnv::Failure> undoFails = {}) {
    auto base = tree.MakeEnv();
    FaultEnv env(base.get());
    env.failOp = op;
    env.failAt = nth;
    env.failCode = code;
    env.failPath = path;
    env.alsoFail = std::move(undoFails);
    return RunProgram(env, {"V"}).code;
  }
  // The undo's first step fails: USERS.BAK renamed over USERS.BBS, or the
  // removal of a USERS.BBS that the pass only created.
  static std::vector<FaultEnv::Failure> UndoCannotStart() {
    FaultEnv::Failure replace;
    replace.op = Op::kRename;
    replace.at = 1;
    replace.code = kAccessDenied;
    replace.path = "USERS.BAK";
    FaultEnv::Failure remove = replace;
    remove.op = Op::kDelete;
    remove.path = "USERS.BBS";
    return {replace, remove};
  }
  bool AsBefore() {
    return tree.ReadUserFile("USERS.BBS") == Bytes(b.users) &&
           tree.ReadUserFile("USERSPB.BBS") == Bytes(b.exts) &&
           !FileExists(tree.UserFile("USERS.BAK")) && !FileExists(tree.UserFile("USERSPB.BAK")) &&
           !FileExists(tree.UserFile(std::string(kMarkerName)));
  }
  std::vector<std::string> Errors() {
    return WithMark(LogMessages(ReadFile(tree.root() + "/Q.LOG")), '!');
  }
  std::vector<std::string> Milestones() {
    std::vector<std::string> out;
    for (const std::string& m : WithMark(LogMessages(ReadFile(tree.root() + "/Q.LOG")), '+')) {
      if (m.starts_with("Resuming")) out.push_back(m);
    }
    return out;
  }
  Files Clean() {
    BbsTree other;
    Install(other, b);
    auto env = other.MakeEnv();
    EXPECT_EQ(RunProgram(*env, {"V"}).code, 0);
    return NewFiles(other);
  }
  void ExpectClean() {
    Files want = Clean();
    Files got = NewFiles(tree);
    EXPECT_TRUE(got.users == want.users && got.exts == want.exts);
  }

  BbsTree tree;
  Board b;
};

TEST_F(ResumeTest, AFailureInTheRecordLoopIsUndone) {
  // The first settings read is the one at start; the third is the second
  // waiting user's lookup.
  ASSERT_EQ(FailAt(Op::kOpen, 3, 4, "QUILLET.INI"), 4);
  EXPECT_TRUE(AsBefore());
  std::vector<std::string> milestones =
      WithMark(LogMessages(ReadFile(tree.root() + "/Q.LOG")), '+');
  ASSERT_GE(milestones.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(milestones.end() - 3, milestones.end()),
            (std::vector<std::string>{"Undone: USERS.BAK is USERS.BBS again",
                                      "Undone: USERSPB.BAK is USERSPB.BBS again", "End.  "}));
  auto env = tree.MakeEnv();
  ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
  EXPECT_TRUE(Milestones().empty());
  ExpectClean();
}

TEST_F(ResumeTest, AnUndoThatCannotRunLeavesBothBackupsKept) {
  ASSERT_EQ(FailAt(Op::kOpen, 3, 4, "QUILLET.INI", UndoCannotStart()), 4);
  EXPECT_EQ(Errors().back(), "Not undone: error 5; run quillet V again");
  auto env = tree.MakeEnv();
  ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
  EXPECT_EQ(Milestones(), std::vector<std::string>{"Resuming: keeping USERS.BAK and USERSPB.BAK"});
  ExpectClean();
  EXPECT_EQ(tree.ReadUserFile("USERS.BAK"), Bytes(b.users));
}

TEST_F(ResumeTest, TheNewFilesHoldEveryRecordWrittenBeforeAFailure) {
  // The lookup of the third waiting user fails (the first settings read is
  // the one at start), and the undo cannot remove the new files: the users
  // before that one are all in them.
  // Of the board's first users 0, 3 and 5 wait; 1 and 4 are validated
  // already and 2 is held back with "~".
  const size_t third = 5;
  ASSERT_EQ(FailAt(Op::kOpen, 4, 4, "QUILLET.INI", UndoCannotStart()), 4);
  Files want = Clean();
  Files got = NewFiles(tree);
  EXPECT_EQ(got.users, want.users.substr(0, third * kUserRecordSize));
  EXPECT_EQ(got.exts, want.exts.substr(0, third * kExtUserRecordSize));
}

TEST_F(ResumeTest, AfterAFailureBetweenTheBackupsOnlyTheFirstIsKept) {
  ASSERT_EQ(FailAt(Op::kRename, 1, 17, "USERSPB.BBS", UndoCannotStart()), 17);
  EXPECT_EQ(tree.ReadUserFile("USERSPB.BBS"), Bytes(b.exts));
  auto env = tree.MakeEnv();
  ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
  EXPECT_EQ(Milestones(), std::vector<std::string>{"Resuming: keeping USERS.BAK"});
  ExpectClean();
}

TEST_F(ResumeTest, AnUndoCutShortNamesOnlyTheBackupsStillComplete) {
  // USERS is put back; then the undo fails at USERSPB.BAK. The marker is
  // left as it was, and its claim on USERS.BAK, which is gone, counts for
  // nothing: the next pass backs up the live USERS.BBS again and keeps
  // USERSPB.BAK.
  FaultEnv::Failure f;
  f.op = Op::kRename;
  f.at = 1;
  f.code = kAccessDenied;
  f.path = "USERSPB.BAK";
  ASSERT_EQ(FailAt(Op::kOpen, 3, 4, "QUILLET.INI", {f}), 4);
  EXPECT_EQ(tree.ReadUserFile("USERS.BBS"), Bytes(b.users));
  EXPECT_FALSE(FileExists(tree.UserFile("USERS.BAK")));
  EXPECT_EQ(tree.ReadUserFile("USERSPB.BAK"), Bytes(b.exts));
  std::string marker = tree.ReadUserFile(std::string(kMarkerName));
  EXPECT_TRUE(marker.ends_with("\r\nUSERS.BAK\r\nUSERSPB.BAK\r\n")) << marker;
  auto env = tree.MakeEnv();
  ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
  EXPECT_EQ(Milestones(), std::vector<std::string>{"Resuming: keeping USERSPB.BAK"});
  ExpectClean();
  EXPECT_EQ(tree.ReadUserFile("USERS.BAK"), Bytes(b.users));
}

TEST_F(ResumeTest, AFailureBeforeTheFirstRenameChangesNothing) {
  ASSERT_EQ(FailAt(Op::kRename, 1, 17), 17);
  EXPECT_TRUE(AsBefore());
  auto env = tree.MakeEnv();
  ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
  EXPECT_TRUE(Milestones().empty());
  ExpectClean();
}

TEST_F(ResumeTest, ALineCutShortClaimsNothing) {
  // Killed while appending the first line: the live file is already the
  // backup, so the rename meets no live file and the pass works on the backup.
  std::rename(tree.UserFile("USERS.BBS").c_str(), tree.UserFile("USERS.BAK").c_str());
  tree.WriteUserFile(std::string(kMarkerName), "An unfinished pass\r\nUSERS.BA");
  auto env = tree.MakeEnv();
  ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
  EXPECT_TRUE(Milestones().empty());
  ExpectClean();
}

TEST_F(ResumeTest, ALineCutBetweenItsCrAndLfClaimsNothing) {
  // Killed between the two bytes of the first line's end: the line is cut,
  // and no new file was made after it. The next pass works on the backup
  // it finds, makes a fresh marker over the cut one, then fails at the
  // second waiting user and cannot be undone: its own claims hold.
  std::rename(tree.UserFile("USERS.BBS").c_str(), tree.UserFile("USERS.BAK").c_str());
  tree.WriteUserFile(std::string(kMarkerName), "An unfinished pass\r\nUSERS.BAK\r");
  ASSERT_EQ(FailAt(Op::kOpen, 3, 4, "QUILLET.INI", UndoCannotStart()), 4);
  EXPECT_TRUE(Milestones().empty());
  std::string marker = tree.ReadUserFile(std::string(kMarkerName));
  EXPECT_TRUE(marker.starts_with("An unfinished Quillet pass.")) << marker;
  EXPECT_TRUE(marker.ends_with("\r\nUSERS.BAK\r\nUSERSPB.BAK\r\n")) << marker;
  auto env = tree.MakeEnv();
  ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
  EXPECT_EQ(Milestones(),
            (std::vector<std::string>{"Resuming: keeping USERS.BAK and USERSPB.BAK"}));
  ExpectClean();
}

TEST_F(ResumeTest, AFailureAfterTheLastMarkerLineKeepsTheFinishedPass) {
  // The last line is on disk, then the marker cannot be removed. Taking the
  // new files back could leave that line calling a half-undone pass
  // finished; the pass stands instead, and the undo removes the marker.
  ASSERT_EQ(FailAt(Op::kDelete, 1, 5, std::string(kMarkerName)), 5);
  EXPECT_EQ(tree.ReadUserFile("USERS.BAK"), Bytes(b.users));
  EXPECT_EQ(tree.ReadUserFile("USERSPB.BAK"), Bytes(b.exts));
  EXPECT_FALSE(FileExists(tree.UserFile(std::string(kMarkerName))));
  ExpectClean();
  std::vector<std::string> milestones =
      WithMark(LogMessages(ReadFile(tree.root() + "/Q.LOG")), '+');
  ASSERT_GE(milestones.size(), 2u);
  EXPECT_EQ(milestones[milestones.size() - 2], "The pass is on disk: its new files stay");
}

TEST_F(ResumeTest, AMarkerLeftByAFinishedPassKeepsNothing) {
  // The pass is on disk but its marker could not be removed, by the pass nor
  // by its undo; then the host goes on with the new files, and a user signs up.
  FaultEnv::Failure again;
  again.op = Op::kDelete;
  again.at = 2;
  again.code = kAccessDenied;
  again.path = std::string(kMarkerName);
  ASSERT_EQ(FailAt(Op::kDelete, 1, 5, std::string(kMarkerName), {again}), 5);
  EXPECT_EQ(Errors().back(), "The pass is on disk; marker not removed: error 5");
  ASSERT_TRUE(FileExists(tree.UserFile(std::string(kMarkerName))));
  ExpectClean();
  UserRecord newcomer = MakeUser({"Newcomer", 5}, 500);
  ExtUserRecord newcomerExt = MakeExt(500);
  std::string users = tree.ReadUserFile("USERS.BBS") + Bytes(std::vector<UserRecord>{newcomer});
  std::string exts =
      tree.ReadUserFile("USERSPB.BBS") + Bytes(std::vector<ExtUserRecord>{newcomerExt});
  tree.WriteUserFile("USERS.BBS", users);
  tree.WriteUserFile("USERSPB.BBS", exts);

  auto env = tree.MakeEnv();
  ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
  EXPECT_TRUE(Milestones().empty());
  // The host's files are the backups now, and the newcomer is validated.
  EXPECT_EQ(tree.ReadUserFile("USERS.BAK"), users);
  EXPECT_EQ(tree.ReadUserFile("USERSPB.BAK"), exts);
  auto got = Records<UserRecord>(tree.ReadUserFile("USERS.BBS"));
  ASSERT_EQ(got.size(), b.users.size() + 1);
  EXPECT_EQ(user::Level(got.back()), 20);
  EXPECT_FALSE(FileExists(tree.UserFile(std::string(kMarkerName))));
}

TEST_F(ResumeTest, ABackupThePassOnlyReadGoesBackUnderTheLiveName) {
  // No live USERS.BBS: the pass reads the USERS.BAK that is there and makes
  // a new USERS.BBS from it. Its undo puts the backup back over that new
  // file, so the board does not start the day without its user file.
  std::rename(tree.UserFile("USERS.BBS").c_str(), tree.UserFile("USERS.BAK").c_str());
  ASSERT_EQ(FailAt(Op::kOpen, 3, 4, "QUILLET.INI"), 4);
  EXPECT_EQ(tree.ReadUserFile("USERS.BBS"), Bytes(b.users));
  EXPECT_FALSE(FileExists(tree.UserFile("USERS.BAK")));
  EXPECT_EQ(tree.ReadUserFile("USERSPB.BBS"), Bytes(b.exts));
  EXPECT_FALSE(FileExists(tree.UserFile("USERSPB.BAK")));
  EXPECT_FALSE(FileExists(tree.UserFile(std::string(kMarkerName))));
  std::vector<std::string> milestones =
      WithMark(LogMessages(ReadFile(tree.root() + "/Q.LOG")), '+');
  ASSERT_GE(milestones.size(), 3u);
  EXPECT_EQ(milestones[milestones.size() - 3], "Undone: USERS.BAK is USERS.BBS again");
  EXPECT_EQ(milestones[milestones.size() - 2], "Undone: USERSPB.BAK is USERSPB.BBS again");
}

TEST_F(ResumeTest, ARefusedRenameEndsWithFiveWhateverTheBackup) {
  // The account may not write the user directory: the rename is refused,
  // and so is the delete of a backup that is there. A refusal with no
  // backup there deletes nothing.
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "a backup there" : "no backup");
    BbsTree t;
    Install(t, b);
    if (backup) t.WriteUserFile("USERS.BAK", "old backup");
    auto base = t.MakeEnv();
    FaultEnv env(base.get());
    env.failOp = Op::kRename;
    env.failAt = 1;
    env.failCode = kAccessDenied;
    FaultEnv::Failure refused;
    refused.op = Op::kDelete;
    refused.at = 1;
    refused.code = kAccessDenied;
    env.alsoFail = {refused};
    EXPECT_EQ(RunProgram(env, {"V"}).code, 5);
    EXPECT_EQ(env.count(Op::kDelete) > 0, backup);
    EXPECT_EQ(t.ReadUserFile("USERS.BBS"), Bytes(b.users));
    EXPECT_EQ(t.ReadUserFile("USERSPB.BBS"), Bytes(b.exts));
    EXPECT_EQ(FileExists(t.UserFile("USERS.BAK")), backup);
    EXPECT_FALSE(FileExists(t.UserFile(std::string(kMarkerName))));
  }
}

TEST_F(ResumeTest, BackupsPutBackByHandAfterAKillKeepEveryRecord) {
  // A pass killed in its record loop leaves both backups called complete;
  // the sysop renames both, or one, over the live names and leaves the
  // marker. A claim on a backup that is gone counts for nothing: the next
  // two passes keep every user.
  const Files want = Clean();
  struct Case {
    bool users;
    bool ext;
  };
  for (Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(std::string("put back:") + (c.users ? " USERS.BAK" : "") +
                 (c.ext ? " USERSPB.BAK" : ""));
    BbsTree t;
    Install(t, b);
    {
      auto base = t.MakeEnv();
      FaultEnv env(base.get());
      int settingsReads = 0;
      env.afterOp = [&](Op op) {
        bool settings = env.lastPath().find("QUILLET.INI") != std::string::npos;
        if (op == Op::kOpen && settings && ++settingsReads == 3) env.crashAt = env.total() + 1;
      };
      RunProgram(env, {"V"});
      ASSERT_TRUE(env.crashed());
    }
    ASSERT_TRUE(FileExists(t.UserFile(std::string(kMarkerName))));
    if (c.users) {
      std::rename(t.UserFile("USERS.BAK").c_str(), t.UserFile("USERS.BBS").c_str());
    }
    if (c.ext) std::rename(t.UserFile("USERSPB.BAK").c_str(), t.UserFile("USERSPB.BBS").c_str());

    auto env = t.MakeEnv();
    ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
    Files first = NewFiles(t);
    EXPECT_TRUE(first.users == want.users && first.exts == want.exts);
    EXPECT_EQ(t.ReadUserFile("USERS.BAK"), Bytes(b.users));
    EXPECT_EQ(t.ReadUserFile("USERSPB.BAK"), Bytes(b.exts));
    ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
    EXPECT_EQ(t.ReadUserFile("USERS.BAK"), first.users);
    EXPECT_EQ(t.ReadUserFile("USERSPB.BAK"), first.exts);
    EXPECT_EQ(Records<UserRecord>(t.ReadUserFile("USERS.BBS")).size(), b.users.size());
    EXPECT_EQ(Records<ExtUserRecord>(t.ReadUserFile("USERSPB.BBS")).size(), b.exts.size());
    EXPECT_FALSE(FileExists(t.UserFile(std::string(kMarkerName))));
  }
}

TEST_F(ResumeTest, AMarkerOfThePreviousVersionIsReadAsBefore) {
  // Its undo wrote RESTORED before it put USERS.BAK back, deleting the live
  // file first, and was killed in between; USERSPB.BBS is incomplete.
  std::rename(tree.UserFile("USERS.BBS").c_str(), tree.UserFile("USERS.BAK").c_str());
  std::rename(tree.UserFile("USERSPB.BBS").c_str(), tree.UserFile("USERSPB.BAK").c_str());
  tree.WriteUserFile("USERSPB.BBS", Bytes(b.exts).substr(0, kExtUserRecordSize));
  tree.WriteUserFile(std::string(kMarkerName),
                     "An unfinished Quillet pass. The backups named below are complete;\r\n"
                     "the next pass keeps them. Do not delete this file by hand.\r\n"
                     "USERS.BAK\r\nUSERSPB.BAK\r\nRESTORED USERS.BAK\r\n");
  auto env = tree.MakeEnv();
  ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
  EXPECT_EQ(Milestones(), std::vector<std::string>{"Resuming: keeping USERSPB.BAK"});
  ExpectClean();
  EXPECT_EQ(tree.ReadUserFile("USERS.BAK"), Bytes(b.users));
  EXPECT_EQ(tree.ReadUserFile("USERSPB.BAK"), Bytes(b.exts));
}

}  // namespace
}  // namespace quillet::testing
