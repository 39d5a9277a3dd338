// A pass that fails or is killed at any point must leave each live user file
// whole, the old one or the new one, at every moment; what it leaves besides
// (its new files under names of its own, the old files' second names, its
// commit record) the next pass finishes or removes, and that pass must give
// the same files as one clean pass over the originals. A live file the board
// changes under the pass is never replaced.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "board.h"
#include "clean_pass_suite.h"
#include "harness.h"
#include "support/fault_env.h"
#include "support/journal_effect.h"
#include "validate/marker.h"

namespace quillet::testing {
namespace {

// The files of the user directory, the lock file aside, by name; the
// journal as what it holds in effect (JournalEffect), where it is there.
using DirFiles = std::map<std::string, std::string>;

DirFiles UserDirFiles(const BbsTree& tree) {
  DirFiles files;
  for (const auto& e : std::filesystem::directory_iterator(tree.userDir())) {
    std::string name = e.path().filename().string();
    if (name == "QUILLET.JNL") {
      std::string effect = JournalEffect(ReadFile(e.path().string()));
      if (!effect.empty()) files[name] = effect;
    } else if (name != "QUILLET.LCK") {
      files[name] = ReadFile(e.path().string());
    }
  }
  return files;
}

// Whether `got` holds exactly the files of `want`; else the names that differ.
::testing::AssertionResult Same(const DirFiles& got, const DirFiles& want) {
  std::string diff;
  for (const auto& [name, bytes] : want) {
    auto it = got.find(name);
    if (it == got.end()) {
      diff += " " + name + " missing;";
    } else if (it->second != bytes) {
      diff += " " + name + " differs (" + std::to_string(it->second.size()) + " bytes, not " +
              std::to_string(bytes.size()) + ");";
    }
  }
  for (const auto& [name, bytes] : got) {
    if (want.count(name) == 0) diff += " " + name + " there;";
  }
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "user directory:" << diff;
}

::testing::AssertionResult DirIs(const BbsTree& tree, const DirFiles& want) {
  return Same(UserDirFiles(tree), want);
}

// The marker of the user directory, as the next pass reads it.
PassMarker MarkerOf(const BbsTree& tree) {
  auto env = tree.MakeEnv();
  return FindMarker(*env, tree.userDir() + "/");
}

// The log lines of the last run, from its first line on.
std::vector<std::string> LastRun(const BbsTree& tree) {
  std::vector<std::string> all = LogMessages(ReadFile(tree.root() + "/Q.LOG"));
  auto begin = std::find(all.rbegin(), all.rend(), "+ Begin, Quillet v1.00");
  if (begin == all.rend()) return {};
  return std::vector<std::string>(std::prev(begin.base()), all.end());
}

// The lines of the last run of `mark`, without it.
std::vector<std::string> LastRun(const BbsTree& tree, char mark) {
  return WithMark(LastRun(tree), mark);
}

// What the last run said of what an earlier pass left: its lines from the
// start of its pass to the first user file it opens.
std::vector<std::string> AboutTheLastPass(const BbsTree& tree) {
  std::vector<std::string> run = LastRun(tree);
  auto from = std::find(run.begin(), run.end(), "+ Running Validator");
  auto to = std::find(from, run.end(), "# Opening to read: USERS.BAK");
  if (from == run.end() || to == run.end()) return {"(the pass did not reach its files)"};
  return std::vector<std::string>(from + 1, to);
}

// A file system that keeps one name per file (FAT, some shares).
class NoLinks final : public EnvWrapper {
 public:
  using EnvWrapper::EnvWrapper;
  Code Link(const std::string&, const std::string&) override { return kLinkUnsupported; }
};

// The two ways a pass puts its new files in place: behind second names of
// the old files, or by renames alone where the file system has no second
// names.
struct Way {
  const char* name;
  bool links;
};
constexpr Way kWays[] = {{"with hard links", true}, {"without hard links", false}};

// The file layer of a tree, with or without second names.
struct WayEnv {
  WayEnv(const BbsTree& tree, bool withLinks)
      : base(tree.MakeEnv()), noLinks(base.get()), links(withLinks) {}
  Env& env() { return links ? static_cast<Env&>(*base) : noLinks; }

  std::unique_ptr<TestEnv> base;
  NoLinks noLinks;
  bool links;
};

// Takes the user directory as it stands when the pass is about to make its
// first new file: what an earlier pass left is dealt with by then.
class AtFirstNewFile final : public EnvWrapper {
 public:
  AtFirstNewFile(Env* target, const BbsTree& tree) : EnvWrapper(target), tree_(tree) {}
  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    if (!taken && mode == OpenMode::kCreateNew && path.ends_with("USERS.QNW")) {
      taken = true;
      files = UserDirFiles(tree_);
    }
    return EnvWrapper::Open(path, mode, file);
  }

  bool taken = false;
  DirFiles files;

 private:
  const BbsTree& tree_;
};

// The pass that follows on `tree`: its code, and the user directory as it
// stood once that pass had finished or removed what the earlier one left.
struct NextPass {
  int code = -1;
  bool reached = false;  // it came to its first new file
  DirFiles atFirstNewFile;
};
NextPass RunNextPass(const BbsTree& tree, bool links = true) {
  WayEnv way(tree, links);
  AtFirstNewFile at(&way.env(), tree);
  NextPass n;
  n.code = RunProgram(at, {"V"}).code;
  n.reached = at.taken;
  n.atFirstNewFile = at.files;
  return n;
}

// Appends `bytes` to the file `name` of the user directory, as the board
// does when a caller registers: through a handle of its own, at the end.
void Append(const BbsTree& tree, const std::string& name, const std::string& bytes) {
  auto env = tree.MakeEnv();
  std::unique_ptr<File> f;
  ASSERT_EQ(env->Open(tree.UserFile(name), OpenMode::kAppend, &f), kOk);
  ASSERT_EQ(f->Write(bytes.data(), bytes.size()), kOk);
  ASSERT_EQ(f->Close(), kOk);
}

std::string Describe(const FaultEnv::Seen& s) {
  return std::string(OpName(s.op)) + " " + s.path;
}

class CrashTest : public CleanPassSuite {
 protected:
  static void SetUpTestSuite() { RecordCleanPassOver(MakeBoard(300)); }

  // Runs the recovering pass on the tree's own env and compares it with the
  // clean one.
  static ::testing::AssertionResult RecoversToTheCleanPass(const BbsTree& tree) {
    auto env = tree.MakeEnv();
    return RerunOn(*env, tree).AsAssertion();
  }

  // The operations worth trying every time: everything on the user files
  // (live, backups and the pass's own) and the marker, renames, deletes,
  // syncs and creations; of the rest (settings and template reads for each
  // user) every tenth.
  static bool Interesting(const FaultEnv::Seen& s, int nth) {
    return s.op == Op::kRename || s.op == Op::kDelete || s.op == Op::kSync || s.op == Op::kCreate ||
           s.op == Op::kLink || s.path.find("USERS") != std::string::npos ||
           s.path.find(kMarkerName) != std::string::npos || nth % 10 == 1;
  }

  // Whether each live name holds a whole file, the original or the clean
  // pass's output, byte for byte; else what it holds.
  static ::testing::AssertionResult LiveNamesWhole(const BbsTree& tree) {
    std::string why;
    for (auto [live, original, done] :
         {std::tuple{"USERS.BBS", Bytes(board->users), clean->users},
          std::tuple{"USERSPB.BBS", Bytes(board->exts), clean->exts}}) {
      if (!FileExists(tree.UserFile(live))) {
        why += std::string(" ") + live + " missing;";
      } else if (std::string bytes = tree.ReadUserFile(live); bytes != original && bytes != done) {
        why += std::string(" ") + live + " is neither file (" + std::to_string(bytes.size()) +
               " bytes);";
      }
    }
    if (why.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
  }
};

TEST_F(CrashTest, EveryFailedOperationRecovers) {
  // A realistic failure for each kind; renames also fail with 5 once, which
  // is the directory's refusal: the run ends with it. A second name may be
  // refused as a name that is there (5) or by the disk (101).
  const std::vector<std::pair<Op, Code>> faults = {
      {Op::kOpen, 4},    {Op::kCreate, 5},  {Op::kRead, 100}, {Op::kWrite, 101},
      {Op::kClose, 101}, {Op::kRename, 17}, {Op::kRename, 5}, {Op::kDelete, 5},
      {Op::kSync, 101},  {Op::kLink, 5},    {Op::kLink, 101},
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
      // From the failure on: each live name holds a whole file, the old one
      // or the new one, at every step of the undo, and the undo never writes
      // to the marker (a full disk cannot stop it).
      env.afterOp = [&](Op done) {
        if (!env.failed()) return;
        EXPECT_TRUE(LiveNamesWhole(tree)) << "at " << OpName(done) << " " << env.lastPath();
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

TEST_F(CrashTest, NoLiveNameIsEverMissingOrPartial) {
  // After every operation of a whole pass each live name holds the original
  // or the clean pass's output, byte for byte. Without second names the
  // live name is missing between its two renames, and only there: the old
  // file is the backup then, the new one is whole under its own name, and
  // the commit record that finishes it is on the disk.
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    BbsTree tree;
    Install(tree, *board);
    WayEnv files(tree, way.links);
    FaultEnv env(&files.env());
    int windows = 0;
    const std::string users = Bytes(board->users), exts = Bytes(board->exts);
    env.afterOp = [&](Op op) {
      for (auto [live, backup, fresh, original, done] :
           {std::tuple{"USERS.BBS", "USERS.BAK", "USERS.QNW", &users, &clean->users},
            std::tuple{"USERSPB.BBS", "USERSPB.BAK", "USERSPB.QNW", &exts, &clean->exts}}) {
        if (FileExists(tree.UserFile(live))) {
          std::string bytes = tree.ReadUserFile(live);
          EXPECT_TRUE(bytes == *original || bytes == *done)
              << live << " is neither file (" << bytes.size() << " bytes) after " << OpName(op)
              << " " << env.lastPath();
          continue;
        }
        bool window = !way.links && tree.ReadUserFile(backup) == *original &&
                      tree.ReadUserFile(fresh) == *done && MarkerOf(tree).committed;
        EXPECT_TRUE(window) << live << " missing after " << OpName(op) << " " << env.lastPath();
        windows += window;
      }
    };
    ASSERT_EQ(RunProgram(env, {"V"}).code, 0);
    // The renames were watched: each file had its moment without a live name.
    EXPECT_EQ(windows, way.links ? 0 : 2);
    EXPECT_TRUE(DirIs(tree, {{"USERS.BBS", clean->users},
                             {"USERSPB.BBS", clean->exts},
                             {"USERS.BAK", Bytes(board->users)},
                             {"USERSPB.BAK", Bytes(board->exts)},
                             {"QUILLET.JNL", clean->journal}}));
  }
}

TEST_F(CrashTest, TheCommitRecordIsOnDiskBeforeAnyLiveNameIsReplaced) {
  BbsTree tree;
  Install(tree, *board);
  auto base = tree.MakeEnv();
  FaultEnv env(base.get());
  env.record = true;
  const std::string marker = tree.UserFile(std::string(kMarkerName));
  // The commit record the pass must write: how each file goes in place,
  // the old file as it stands once it has its second name, and the new
  // file, whole and synced. Read from the files once the record is written.
  std::string want;
  auto stamp = [&](const std::string& name) {
    EntryInfo e;
    EXPECT_EQ(base->Inspect(tree.UserFile(name), &e), kOk);
    const FileStamp& s = e.stamp;
    return " " + std::to_string(s.id.volume) + " " + std::to_string(s.id.index) + " " +
           std::to_string(s.size) + " " + std::to_string(s.modified) + " " +
           std::to_string(s.changed);
  };
  bool created = false;
  std::vector<std::string> atReplace;
  env.afterOp = [&](Op op) {
    const FaultEnv::Seen& last = env.seen.back();
    bool onMarker = last.path.find(kMarkerName) != std::string::npos;
    created = created || (op == Op::kCreate && onMarker);
    // Nothing is committed while the new files are written and the old
    // ones get their second names.
    if (!created) {
      EXPECT_FALSE(FileExists(marker)) << "a marker at " << Describe(last);
    }
    if (op == Op::kWrite && onMarker) {
      want =
          "A Quillet pass putting its new user files in place; the next pass\r\n"
          "finishes it. Do not delete this file by hand.\r\n"
          "USERS.BBS LINK" +
          stamp("USERS.BBS") + stamp("USERS.QNW") +
          "\r\n"
          "USERSPB.BBS LINK" +
          stamp("USERSPB.BBS") + stamp("USERSPB.QNW") + "\r\nCOMMIT\r\n";
    }
    if (op == Op::kRename) atReplace.push_back(ReadFile(marker));
  };
  ASSERT_EQ(RunProgram(env, {"V"}).code, 0);
  // Each replace of a live name, and of a backup, has the whole record there.
  EXPECT_EQ(atReplace, std::vector<std::string>(4, want));
  EXPECT_FALSE(FileExists(marker));

  // The order on the disk: both new files synced, the record created,
  // written, synced with its directory entry; only then the four replaces;
  // then the directory synced, the record deleted, and that deletion synced.
  std::vector<std::string> order;
  for (const FaultEnv::Seen& s : env.seen) {
    bool onMarker = s.path.find(kMarkerName) != std::string::npos;
    bool own = s.path.ends_with("USERS.QNW") || s.path.ends_with("USERSPB.QNW");
    if ((s.op == Op::kSync && (own || onMarker)) || s.op == Op::kRename || s.op == Op::kLink ||
        (onMarker && s.op != Op::kOther)) {
      std::string name = s.path.substr(s.path.find_last_of("/\\") + 1);
      order.push_back(std::string(OpName(s.op)) + " " + name);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{
                       "open QUILLET.RUN",  // looked for at the start, not there
                       "sync USERS.QNW",
                       "sync USERSPB.QNW",
                       "link USERS.BBS",
                       "link USERSPB.BBS",
                       "create QUILLET.RUN",
                       "write QUILLET.RUN",
                       "sync QUILLET.RUN",
                       "close QUILLET.RUN",
                       "sync QUILLET.RUN",
                       "rename USERS.QNW",
                       "rename USERSPB.QNW",
                       "rename USERS.QBK",
                       "rename USERSPB.QBK",
                       "sync QUILLET.RUN",
                       "delete QUILLET.RUN",
                       "sync QUILLET.RUN",
                   }));
}

// What the next pass does with what a failed or killed pass left, on a small
// board with backups of an earlier day.
class ResumeTest : public ::testing::Test {
 protected:
  virtual int Users() const { return 12; }
  void SetUp() override {
    b = MakeBoard(Users());
    users = Bytes(b.users);
    exts = Bytes(b.exts);
    older = {Bytes(std::vector<UserRecord>{MakeUser({"Older", 10}, 900)}),
             Bytes(std::vector<ExtUserRecord>{MakeExt(900)})};
    Fresh(tree);
    clean = CleanOf(users, exts);
  }
  // A tree with the board and its older backups.
  void Fresh(const BbsTree& t) const {
    Install(t, b);
    t.WriteUserFile("USERS.BAK", older.users);
    t.WriteUserFile("USERSPB.BAK", older.exts);
  }
  // Fails the `nth` operation of `op` on paths holding `path` with `code`;
  // then each of `undoFails` too, so that the undo stops there.
  int FailAt(Op op, int nth, Code code, const std::string& path = "",
             std::vector<FaultEnv::Failure> undoFails = {}) {
    return FailOn(tree, op, nth, code, path, std::move(undoFails));
  }
  static int FailOn(const BbsTree& t, Op op, int nth, Code code, const std::string& path = "",
                    std::vector<FaultEnv::Failure> undoFails = {}) {
    auto base = t.MakeEnv();
    FaultEnv env(base.get());
    env.failOp = op;
    env.failAt = nth;
    env.failCode = code;
    env.failPath = path;
    env.alsoFail = std::move(undoFails);
    return RunProgram(env, {"V"}).code;
  }
  // What a clean pass makes of user files holding these bytes.
  Files CleanOf(const std::string& u, const std::string& x) const {
    BbsTree other;
    Install(other, b);
    other.WriteUserFile("USERS.BBS", u);
    other.WriteUserFile("USERSPB.BBS", x);
    auto env = other.MakeEnv();
    EXPECT_EQ(RunProgram(*env, {"V"}).code, 0);
    return NewFiles(other);
  }
  // The board as it was before the pass.
  DirFiles AsFound() const {
    return {{"USERS.BBS", users},
            {"USERSPB.BBS", exts},
            {"USERS.BAK", older.users},
            {"USERSPB.BAK", older.exts}};
  }
  // The board after one clean pass, with `backups` as its backups.
  DirFiles Passed(const Files& backups) const {
    DirFiles d{{"USERS.BBS", clean.users},
               {"USERSPB.BBS", clean.exts},
               {"USERS.BAK", backups.users},
               {"USERSPB.BAK", backups.exts}};
    if (!clean.journal.empty()) d["QUILLET.JNL"] = clean.journal;
    return d;
  }
  // The board once the pass over the originals is finished.
  DirFiles Finished() const { return Passed({users, exts}); }
  std::vector<std::string> Errors() const { return LastRun(tree, '!'); }
  // Stops a pass on `t` right before its first replace: its commit record
  // is whole and on the disk, with its directory entry.
  static void StopBeforeTheFirstReplace(const BbsTree& t) {
    auto base = t.MakeEnv();
    FaultEnv env(base.get());
    int syncs = 0;
    env.afterOp = [&](Op op) {
      bool marker = env.lastPath().find(kMarkerName) != std::string::npos;
      if (op == Op::kSync && marker && ++syncs == 2) env.crashAt = env.total() + 1;
    };
    RunProgram(env, {"V"});
    ASSERT_TRUE(env.crashed());
  }

  BbsTree tree;
  Board b;
  std::string users, exts;  // the board's files
  Files older;              // its backups of an earlier day
  Files clean;              // what one clean pass makes of the board
};

TEST_F(ResumeTest, AFailureInTheRecordLoopIsUndone) {
  // The first settings read is the one at start; the third is the second
  // waiting user's lookup.
  ASSERT_EQ(FailAt(Op::kOpen, 3, 4, "QUILLET.INI"), 4);
  EXPECT_TRUE(DirIs(tree, AsFound()));
  EXPECT_EQ(
      LastRun(tree, '+'),
      (std::vector<std::string>{"Begin, Quillet v1.00", "Running Validator",
                                "Undone: USERS.BBS and USERSPB.BBS are as they were", "End.  "}));
  NextPass next = RunNextPass(tree);
  ASSERT_EQ(next.code, 0);
  EXPECT_TRUE(AboutTheLastPass(tree).empty());
  EXPECT_TRUE(DirIs(tree, Finished()));
}

TEST_F(ResumeTest, AnUndoThatCannotRemoveANewFileLeavesItToTheNextPass) {
  // The undo cannot delete USERS.QNW: the board's files are as they were,
  // and the line says what is left and who removes it.
  FaultEnv::Failure keep{Op::kDelete, 1, kAccessDenied, "USERS.QNW"};
  ASSERT_EQ(FailAt(Op::kOpen, 3, 4, "QUILLET.INI", {keep}), 4);
  EXPECT_EQ(Errors().back(), "Left over: error 5; the next pass removes them");
  DirFiles left = AsFound();
  // The users before the failing lookup's (0 to 2) are all in it.
  left["USERS.QNW"] = clean.users.substr(0, 3 * kUserRecordSize);
  EXPECT_TRUE(DirIs(tree, left));
  EXPECT_FALSE(MarkerOf(tree).found);

  NextPass next = RunNextPass(tree);
  ASSERT_EQ(next.code, 0);
  EXPECT_EQ(AboutTheLastPass(tree),
            std::vector<std::string>{"+ Removed the new files of an unfinished pass"});
  EXPECT_TRUE(Same(next.atFirstNewFile, AsFound()));
  EXPECT_TRUE(DirIs(tree, Finished()));
}

TEST_F(ResumeTest, TheNewFilesHoldEveryRecordWrittenBeforeAFailure) {
  // The lookup of the third waiting user fails (the first settings read is
  // the one at start), and the undo cannot remove the new files: the users
  // before that one are all in them.
  // Of the board's first users 0, 3 and 5 wait; 1 and 4 are validated
  // already and 2 is held back with "~".
  const size_t third = 5;
  FaultEnv::Failure u{Op::kDelete, 1, kAccessDenied, "USERS.QNW"};
  FaultEnv::Failure x{Op::kDelete, 1, kAccessDenied, "USERSPB.QNW"};
  ASSERT_EQ(FailAt(Op::kOpen, 4, 4, "QUILLET.INI", {u, x}), 4);
  EXPECT_EQ(Errors().back(), "Left over: error 5; the next pass removes them");
  DirFiles left = AsFound();
  left["USERS.QNW"] = clean.users.substr(0, third * kUserRecordSize);
  left["USERSPB.QNW"] = clean.exts.substr(0, third * kExtUserRecordSize);
  EXPECT_TRUE(DirIs(tree, left));
}

TEST_F(ResumeTest, AFailureBetweenTheTwoReplacesPutsTheFirstBack) {
  // USERS.BBS is the new file when its second file cannot go in place: the
  // undo puts the old USERS.BBS back under its name, in one replace.
  ASSERT_EQ(FailAt(Op::kRename, 1, 17, "USERSPB.QNW"), 17);
  EXPECT_TRUE(DirIs(tree, AsFound()));
  EXPECT_EQ(
      LastRun(tree, '+'),
      (std::vector<std::string>{"Begin, Quillet v1.00", "Running Validator",
                                "Undone: USERS.BBS and USERSPB.BBS are as they were", "End.  "}));
  NextPass next = RunNextPass(tree);
  ASSERT_EQ(next.code, 0);
  EXPECT_TRUE(AboutTheLastPass(tree).empty());
  EXPECT_TRUE(DirIs(tree, Finished()));
}

TEST_F(ResumeTest, AnUndoCutShortLeavesTheCommitRecordToTheNextPass) {
  // As above, and the old USERS.BBS cannot be put back under its name. The
  // run says so; no user file may be lost by then, and the pass told to
  // run gives the board the finished pass: both new files in place, both
  // old ones as the backups.
  FaultEnv::Failure putBack{Op::kRename, 1, kAccessDenied, "USERS.QBK"};
  ASSERT_EQ(FailAt(Op::kRename, 1, 17, "USERSPB.QNW", {putBack}), 17);
  EXPECT_EQ(Errors().back(), "Not undone: error 5; run quillet V again");
  EXPECT_TRUE(MarkerOf(tree).committed);
  EXPECT_TRUE(tree.ReadUserFile("USERS.QBK") == users) << "the old USERS.BBS is gone";
  NextPass next = RunNextPass(tree);
  ASSERT_EQ(next.code, 0);
  EXPECT_TRUE(Same(next.atFirstNewFile, Finished()));
}

TEST_F(ResumeTest, AFailureBeforeTheFirstRenameChangesNothing) {
  ASSERT_EQ(FailAt(Op::kRename, 1, 17), 17);
  EXPECT_TRUE(DirIs(tree, AsFound()));
  ASSERT_EQ(RunNextPass(tree).code, 0);
  EXPECT_TRUE(AboutTheLastPass(tree).empty());
  EXPECT_TRUE(DirIs(tree, Finished()));
}

TEST_F(ResumeTest, ALineCutShortClaimsNothing) {
  // A marker of the previous version, killed while appending its first
  // line: the live file is already the backup, so the pass reads the backup.
  std::filesystem::rename(tree.UserFile("USERS.BBS"), tree.UserFile("USERS.BAK"));
  tree.WriteUserFile(std::string(kMarkerName), "An unfinished pass\r\nUSERS.BA");
  ASSERT_EQ(RunNextPass(tree).code, 0);
  EXPECT_TRUE(AboutTheLastPass(tree).empty());
  EXPECT_TRUE(DirIs(tree, Finished()));
}

TEST_F(ResumeTest, ACommitRecordCutShortCommitsNothing) {
  // A pass stopped right before its first replace leaves its whole commit
  // record. Cut short of its last line end, as a crash while it was written
  // leaves it (to nothing, inside a line, before a line's CR, between its CR
  // and LF), it commits nothing: the next pass removes the new files and
  // the second names and works on the live files as they are.
  std::string record;
  {
    BbsTree t;
    Fresh(t);
    StopBeforeTheFirstReplace(t);
    record = t.ReadUserFile(std::string(kMarkerName));
  }
  ASSERT_TRUE(record.ends_with("\r\nCOMMIT\r\n")) << record;
  std::vector<size_t> cuts = {0, record.find(" LINK ") + 3, record.size() - 5, record.size() - 2,
                              record.size() - 1};
  for (size_t at = record.find('\r'); at != std::string::npos; at = record.find('\r', at + 1)) {
    cuts.push_back(at);      // before the line's CR
    cuts.push_back(at + 1);  // between its CR and LF
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  cuts.erase(std::remove(cuts.begin(), cuts.end(), record.size()), cuts.end());
  for (size_t cut : cuts) {
    SCOPED_TRACE("the record cut to " + std::to_string(cut) + " of " +
                 std::to_string(record.size()) + " bytes");
    BbsTree t;
    Fresh(t);
    StopBeforeTheFirstReplace(t);
    ASSERT_TRUE(FileExists(t.UserFile("USERS.QNW")));
    ASSERT_TRUE(FileExists(t.UserFile("USERS.QBK")));
    t.WriteUserFile(std::string(kMarkerName), record.substr(0, cut));
    NextPass next = RunNextPass(t);
    ASSERT_EQ(next.code, 0);
    EXPECT_EQ(AboutTheLastPass(t),
              std::vector<std::string>{"+ Removed the new files of an unfinished pass"});
    EXPECT_TRUE(Same(next.atFirstNewFile, AsFound()));
    EXPECT_TRUE(DirIs(t, Finished()));
  }
}

TEST_F(ResumeTest, AFailureOnceBothNewFilesAreInPlaceLetsThePassStand) {
  // Both new files are in place: the pass has taken effect, whatever fails
  // after. The run ends with the failure's code and says the next pass ends
  // it; an old file whose second name did not become the backup yet keeps
  // that name, beside the commit record. The next pass moves it. Its
  // journal entry is marked done once its renames are on the disk (the
  // directory synced); a failure before that leaves the done line to the
  // next pass, which the commit record tells that the pass took effect.
  struct Case {
    const char* name;
    Op op;
    int nth;
    const char* path;
    Code code;
    bool usersBackedUp, extBackedUp, markerLeft, journalDone;
  };
  const Case cases[] = {
      {"the old USERS.BBS cannot become the backup", Op::kRename, 1, "USERS.QBK", 17, false, false,
       true, false},
      {"the old USERSPB.BBS cannot become the backup", Op::kRename, 1, "USERSPB.QBK", 17, true,
       false, true, false},
      {"the directory cannot be synced", Op::kSync, 3, "QUILLET.RUN", 101, true, true, true, false},
      {"the record cannot be deleted", Op::kDelete, 1, "QUILLET.RUN", 5, true, true, true, true},
      {"its deletion cannot be synced", Op::kSync, 4, "QUILLET.RUN", 101, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BbsTree t;
    Fresh(t);
    {
      auto base = t.MakeEnv();
      FaultEnv env(base.get());
      env.failOp = c.op;
      env.failAt = c.nth;
      env.failCode = c.code;
      env.failPath = c.path;
      ASSERT_EQ(RunProgram(env, {"V"}).code, c.code);
      ASSERT_TRUE(env.failed());
    }
    EXPECT_EQ(LastRun(t, '+'),
              (std::vector<std::string>{"Begin, Quillet v1.00", "Running Validator",
                                        "New user files in place; the next pass ends this one",
                                        "End.  "}));
    DirFiles want = {{"USERS.BBS", clean.users}, {"USERSPB.BBS", clean.exts}};
    want[c.usersBackedUp ? "USERS.BAK" : "USERS.QBK"] = users;
    want[c.extBackedUp ? "USERSPB.BAK" : "USERSPB.QBK"] = exts;
    if (!c.usersBackedUp) want["USERS.BAK"] = older.users;
    if (!c.extBackedUp) want["USERSPB.BAK"] = older.exts;
    if (c.journalDone) want["QUILLET.JNL"] = clean.journal;
    DirFiles got = UserDirFiles(t);
    EXPECT_EQ(got.erase(std::string(kMarkerName)) == 1, c.markerLeft);
    EXPECT_TRUE(Same(got, want));
    if (c.markerLeft) {
      EXPECT_TRUE(MarkerOf(t).committed);
    }

    NextPass next = RunNextPass(t);
    ASSERT_EQ(next.code, 0);
    EXPECT_TRUE(AboutTheLastPass(t).empty());
    EXPECT_TRUE(Same(next.atFirstNewFile, Finished()));
    EXPECT_TRUE(DirIs(t, Passed(clean)));
  }
}

TEST_F(ResumeTest, AMarkerLeftByAFinishedPassKeepsNothing) {
  // The pass is in place but its commit record could not be removed; then
  // the board goes on with the new files, and a user signs up.
  ASSERT_EQ(FailAt(Op::kDelete, 1, 5, std::string(kMarkerName)), 5);
  EXPECT_EQ(
      LastRun(tree, '+'),
      (std::vector<std::string>{"Begin, Quillet v1.00", "Running Validator",
                                "New user files in place; the next pass ends this one", "End.  "}));
  ASSERT_TRUE(MarkerOf(tree).committed);
  // Its renames were on the disk: its journal entry is done.
  EXPECT_EQ(JournalEffectOf(tree), clean.journal);
  UserRecord newcomer = MakeUser({"Newcomer", 5}, 500);
  ExtUserRecord newcomerExt = MakeExt(500);
  Append(tree, "USERS.BBS", Bytes(std::vector<UserRecord>{newcomer}));
  Append(tree, "USERSPB.BBS", Bytes(std::vector<ExtUserRecord>{newcomerExt}));
  const Files board = NewFiles(tree);
  ASSERT_EQ(board.users, clean.users + Bytes(std::vector<UserRecord>{newcomer}));

  ASSERT_EQ(RunNextPass(tree).code, 0);
  EXPECT_TRUE(AboutTheLastPass(tree).empty());
  // The board's files are the backups now, and the newcomer is validated:
  // the journal holds both passes, the second with the newcomer alone.
  Files want = CleanOf(users + Bytes(std::vector<UserRecord>{newcomer}),
                       exts + Bytes(std::vector<ExtUserRecord>{newcomerExt}));
  const std::string second = CleanOf(board.users, board.exts).journal;
  EXPECT_TRUE(DirIs(tree, {{"USERS.BBS", want.users},
                           {"USERSPB.BBS", want.exts},
                           {"USERS.BAK", board.users},
                           {"USERSPB.BAK", board.exts},
                           {"QUILLET.JNL", clean.journal + second}}));
  EXPECT_EQ(user::Level(Records<UserRecord>(want.users).back()), 20);
}

TEST_F(ResumeTest, ABackupThePassOnlyReadGoesBackUnderTheLiveName) {
  // No live USERS.BBS: the pass reads the USERS.BAK that is there and makes
  // a new USERS.BBS from it. Its undo puts the backup back under the live
  // name, over the new file where that was in place already, so the board
  // does not start the day without its user file.
  struct Case {
    const char* name;
    Op op;
    int nth;
    Code code;
    const char* path;
  };
  const Case cases[] = {
      {"a failure in the record loop", Op::kOpen, 3, 4, "QUILLET.INI"},
      {"a failure once the new USERS.BBS is in place", Op::kRename, 1, 17, "USERSPB.QNW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BbsTree t;
    Fresh(t);
    std::filesystem::rename(t.UserFile("USERS.BBS"), t.UserFile("USERS.BAK"));
    ASSERT_EQ(FailOn(t, c.op, c.nth, c.code, c.path), c.code);
    EXPECT_TRUE(
        DirIs(t, {{"USERS.BBS", users}, {"USERSPB.BBS", exts}, {"USERSPB.BAK", older.exts}}));
    EXPECT_EQ(LastRun(t, '+'),
              (std::vector<std::string>{"Begin, Quillet v1.00", "Running Validator",
                                        "Undone: USERS.BAK is USERS.BBS again", "End.  "}));
  }
}

TEST_F(ResumeTest, ABackupPutBackWhoseDirectoryCannotBeSyncedIsNoBoardLeftUndone) {
  // As above, and the sync of the directory after the backup is back fails:
  // the board is as it was, so the run says that and, on a line of its own,
  // that the undo is not yet safe on the disk; never "Not undone". A marker
  // the pass had made stays for the next pass, which ends with the board of
  // a clean pass over the files as they were.
  struct Case {
    const char* name;
    Op op;
    int nth;
    Code code;
    const char* path;
    bool marker;
  };
  const Case cases[] = {
      {"a failure in the record loop", Op::kOpen, 3, 4, "QUILLET.INI", false},
      {"a failure once the new USERS.BBS is in place", Op::kRename, 1, 17, "USERSPB.QNW", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BbsTree t;
    Fresh(t);
    std::filesystem::rename(t.UserFile("USERS.BBS"), t.UserFile("USERS.BAK"));
    FaultEnv::Failure sync{Op::kSync, 1, kDiskWriteError, "USERS.BBS"};
    ASSERT_EQ(FailOn(t, c.op, c.nth, c.code, c.path, {sync}), c.code);
    EXPECT_EQ(t.ReadUserFile("USERS.BBS"), users);
    EXPECT_EQ(t.ReadUserFile("USERSPB.BBS"), exts);
    EXPECT_EQ(std::filesystem::exists(t.UserFile("QUILLET.RUN")), c.marker);
    EXPECT_EQ(LastRun(t, '+'),
              (std::vector<std::string>{"Begin, Quillet v1.00", "Running Validator",
                                        "Undone: USERS.BAK is USERS.BBS again", "End.  "}));
    EXPECT_EQ(LastRun(t, '!').back(), "Undone, not yet synced: error 101; run quillet V again");
    NextPass next = RunNextPass(t);
    ASSERT_EQ(next.code, 0);
    EXPECT_EQ(t.ReadUserFile("USERS.BAK"), users);
    EXPECT_EQ(t.ReadUserFile("USERSPB.BAK"), exts);
    EXPECT_TRUE(DirIs(t, Passed({users, exts})));
  }
}

TEST_F(ResumeTest, ALockFileThatCannotBeMadeEndsWithTheFailuresOwnCode) {
  // No room for a new file (the inodes used up: 101) is no refusal; a
  // refusal is 5. Either way nothing else is touched.
  for (Code code : {kDiskWriteError, kTooManyOpenFiles, kAccessDenied}) {
    SCOPED_TRACE(code);
    ASSERT_EQ(FailAt(Op::kOpen, 1, code, "QUILLET.LCK"), code);
    EXPECT_EQ(Errors().front(), "QUILLET.LCK cannot be opened to lock the user files");
    EXPECT_TRUE(DirIs(tree, AsFound()));
  }
}

TEST_F(ResumeTest, ARefusedCreateEndsWithFiveWhateverTheBackup) {
  // The account may not write the user directory: the pass's first new
  // file is refused before it opens anything to read, and nothing of the
  // board is renamed, linked or written.
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "a backup there" : "no backup");
    BbsTree t;
    Install(t, b);
    if (backup) t.WriteUserFile("USERS.BAK", "old backup");
    auto base = t.MakeEnv();
    FaultEnv env(base.get());
    env.failOp = Op::kCreate;
    env.failAt = 1;
    env.failCode = kAccessDenied;
    env.failPath = "USERS.QNW";
    EXPECT_EQ(RunProgram(env, {"V"}).code, 5);
    EXPECT_TRUE(env.failed());
    EXPECT_EQ(env.count(Op::kRename), 0);
    EXPECT_EQ(env.count(Op::kLink), 0);
    DirFiles want = {{"USERS.BBS", users}, {"USERSPB.BBS", exts}};
    if (backup) want["USERS.BAK"] = "old backup";
    EXPECT_TRUE(DirIs(t, want));
    // It made nothing, so it says it undid nothing.
    EXPECT_EQ(LastRun(t, '!'),
              (std::vector<std::string>{"Fatal Error: #5: File access denied",
                                        "Last LOG-message was: Running Validator"}));
    EXPECT_EQ(LastRun(t, '+'),
              (std::vector<std::string>{"Begin, Quillet v1.00", "Running Validator", "End.  "}));
  }
}

// The marker of the previous version, with `lines` after its header.
std::string LegacyMarker(const std::string& lines) {
  return "An unfinished Quillet pass. The backups named below are complete;\r\n"
         "the next pass keeps them. Do not delete this file by hand.\r\n" +
         lines;
}

TEST_F(ResumeTest, BackupsPutBackByHandAfterAKillKeepEveryRecord) {
  // The previous version, killed in its record loop, left both backups
  // claimed complete and a first part of each new file under the live
  // names; the sysop renames both backups, or one, over the live names and
  // leaves the marker. A claim on a backup that is gone counts for nothing:
  // the next two passes keep every user.
  struct Case {
    bool users;
    bool ext;
  };
  for (Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(std::string("put back:") + (c.users ? " USERS.BAK" : "") +
                 (c.ext ? " USERSPB.BAK" : ""));
    BbsTree t;
    Install(t, b);
    t.WriteUserFile("USERS.BAK", users);
    t.WriteUserFile("USERSPB.BAK", exts);
    t.WriteUserFile("USERS.BBS", clean.users.substr(0, 2 * kUserRecordSize));
    t.WriteUserFile("USERSPB.BBS", clean.exts.substr(0, 2 * kExtUserRecordSize));
    t.WriteUserFile(std::string(kMarkerName), LegacyMarker("USERS.BAK\r\nUSERSPB.BAK\r\n"));
    if (c.users) {
      std::filesystem::rename(t.UserFile("USERS.BAK"), t.UserFile("USERS.BBS"));
    }
    if (c.ext) std::filesystem::rename(t.UserFile("USERSPB.BAK"), t.UserFile("USERSPB.BBS"));

    ASSERT_EQ(RunNextPass(t).code, 0);
    std::vector<std::string> undone;
    if (!c.users) undone.push_back("+ Undone: USERS.BAK is USERS.BBS again");
    if (!c.ext) undone.push_back("+ Undone: USERSPB.BAK is USERSPB.BBS again");
    EXPECT_EQ(AboutTheLastPass(t), undone);
    EXPECT_TRUE(DirIs(t, Finished()));
    ASSERT_EQ(RunNextPass(t).code, 0);
    EXPECT_TRUE(DirIs(t, Passed(clean)));
  }
}

TEST_F(ResumeTest, AMarkerOfThePreviousVersionIsReadAsBefore) {
  // A board upgraded after the previous version was killed: each backup its
  // marker still claims complete goes back over the live name before the
  // pass, and the pass is the clean one.
  struct Case {
    const char* name;
    std::string lines;                           // of the marker, after its header
    std::function<void(const BbsTree&)> leaves;  // the user files it left
    std::vector<std::string> said;               // about it, by the next pass
    DirFiles before;                             // at the next pass's first new file
    DirFiles after;                              // once the next pass is done
  };
  // The previous version kept no journal, and a pass that finds nobody
  // waiting begins none.
  auto unjournaled = [](DirFiles d) {
    d.erase("QUILLET.JNL");
    return d;
  };
  const std::string partUsers = clean.users.substr(0, 2 * kUserRecordSize);
  const std::string partExts = clean.exts.substr(0, 2 * kExtUserRecordSize);
  const Case cases[] = {
      {"killed in its record loop",
       "USERS.BAK\r\nUSERSPB.BAK\r\n",
       [&](const BbsTree& t) {
         t.WriteUserFile("USERS.BAK", users);
         t.WriteUserFile("USERSPB.BAK", exts);
         t.WriteUserFile("USERS.BBS", partUsers);
         t.WriteUserFile("USERSPB.BBS", partExts);
       },
       {"+ Undone: USERS.BAK is USERS.BBS again", "+ Undone: USERSPB.BAK is USERSPB.BBS again"},
       {{"USERS.BBS", users}, {"USERSPB.BBS", exts}},
       Finished()},
      {"killed between its two backups",
       "USERS.BAK\r\n",
       [&](const BbsTree& t) {
         t.WriteUserFile("USERS.BAK", users);
         t.WriteUserFile("USERS.BBS", "");
       },
       {"+ Undone: USERS.BAK is USERS.BBS again"},
       {{"USERS.BBS", users}, {"USERSPB.BBS", exts}, {"USERSPB.BAK", older.exts}},
       Finished()},
      // Its undo wrote RESTORED before it put USERS.BAK back, deleting the
      // live file first, and was killed in between; USERSPB.BBS is incomplete.
      {"its undo killed after a RESTORED line",
       "USERS.BAK\r\nUSERSPB.BAK\r\nRESTORED USERS.BAK\r\n",
       [&](const BbsTree& t) {
         std::remove(t.UserFile("USERS.BBS").c_str());
         t.WriteUserFile("USERS.BAK", users);
         t.WriteUserFile("USERSPB.BAK", exts);
         t.WriteUserFile("USERSPB.BBS", exts.substr(0, kExtUserRecordSize));
       },
       {"+ Undone: USERSPB.BAK is USERSPB.BBS again"},
       {{"USERS.BAK", users}, {"USERSPB.BBS", exts}},
       Finished()},
      {"a finished pass whose marker stayed",
       "USERS.BAK\r\nUSERSPB.BAK\r\nPASS COMPLETE\r\n",
       [&](const BbsTree& t) {
         t.WriteUserFile("USERS.BAK", users);
         t.WriteUserFile("USERSPB.BAK", exts);
         t.WriteUserFile("USERS.BBS", clean.users);
         t.WriteUserFile("USERSPB.BBS", clean.exts);
       },
       {},
       unjournaled(Finished()),
       unjournaled(Passed(clean))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BbsTree t;
    Fresh(t);
    c.leaves(t);
    t.WriteUserFile(std::string(kMarkerName), LegacyMarker(c.lines));
    NextPass next = RunNextPass(t);
    ASSERT_EQ(next.code, 0);
    EXPECT_EQ(AboutTheLastPass(t), c.said);
    EXPECT_TRUE(Same(next.atFirstNewFile, c.before));
    EXPECT_TRUE(DirIs(t, c.after));
  }
}

// The operations of one clean pass over the board, with or without second
// names, and the numbers (1-based) of those from the commit record's
// creation to its deletion: where a kill leaves a pass putting its files in
// place.
std::vector<int> PuttingInPlace(const std::vector<FaultEnv::Seen>& seen) {
  std::vector<int> at;
  bool on = false;
  for (size_t i = 0; i < seen.size(); ++i) {
    bool marker = seen[i].path.find(kMarkerName) != std::string::npos;
    on = on || (marker && seen[i].op == Op::kCreate);
    if (on) at.push_back(static_cast<int>(i + 1));
    if (on && marker && seen[i].op == Op::kDelete) break;
  }
  return at;
}

class KilledWhilePuttingInPlace : public ResumeTest {
 protected:
  std::vector<FaultEnv::Seen> OperationsOf(bool links) const {
    BbsTree other;
    Fresh(other);
    WayEnv way(other, links);
    FaultEnv env(&way.env());
    env.record = true;
    EXPECT_EQ(RunProgram(env, {"V"}).code, 0);
    return env.seen;
  }
  // Stops a pass on `t` at its `at`th operation, as a crash there would.
  static void StopAt(const BbsTree& t, bool links, int at) {
    WayEnv way(t, links);
    FaultEnv env(&way.env());
    env.crashAt = at;
    env.tearWrites = true;
    RunProgram(env, {"V"});
    ASSERT_TRUE(env.crashed());
  }
};

TEST_F(KilledWhilePuttingInPlace, TheNextPassFinishesACommittedPass) {
  // Killed anywhere from the commit record's creation to its deletion: a
  // whole record makes the next pass put each new file still waiting in
  // place and its old file as the backup; a record not yet whole commits
  // nothing, and the board is as it was. Either way the next pass ends with
  // the clean pass's files.
  for (const Way& way : kWays) {
    const std::vector<FaultEnv::Seen> seen = OperationsOf(way.links);
    int committed = 0, uncommitted = 0;
    for (int at : PuttingInPlace(seen)) {
      SCOPED_TRACE(std::string(way.name) + ", stopped at operation " + std::to_string(at) + ": " +
                   Describe(seen[static_cast<size_t>(at - 1)]));
      BbsTree t;
      Fresh(t);
      StopAt(t, way.links, at);
      bool commit = MarkerOf(t).committed;
      std::vector<std::string> said;
      for (auto [live, fresh] :
           {std::pair{"USERS.BBS", "USERS.QNW"}, std::pair{"USERSPB.BBS", "USERSPB.QNW"}}) {
        if (commit && FileExists(t.UserFile(fresh))) {
          said.push_back(std::string("+ Finished the last pass: ") + live + " in place");
        }
      }
      if (!commit) said = {"+ Removed the new files of an unfinished pass"};
      NextPass next = RunNextPass(t, way.links);
      ASSERT_EQ(next.code, 0);
      ASSERT_TRUE(next.reached);
      EXPECT_EQ(AboutTheLastPass(t), said);
      EXPECT_TRUE(Same(next.atFirstNewFile, commit ? Finished() : AsFound()));
      EXPECT_TRUE(DirIs(t, commit ? Passed(clean) : Finished()));
      ++(commit ? committed : uncommitted);
    }
    // Both kinds of state were met: the table is not empty on either side.
    EXPECT_GT(committed, 0);
    EXPECT_GT(uncommitted, 0);
  }
}

TEST_F(KilledWhilePuttingInPlace, ALiveFileTheBoardChangedSinceIsKept) {
  // Killed with a whole commit record; before the next pass a caller
  // registers, and the board appends to one live file or to both. The two
  // new files go in place together or not at all: where neither is in
  // place yet and the board has changed either, both live files stay as
  // the board left them; where one was in place already, the other goes in
  // place unless the board changed it. What stays is said. The appended
  // records survive, and the next pass's output holds them.
  const UserRecord newcomer = MakeUser({"Newcomer", 5}, 500);
  const ExtUserRecord newcomerExt = MakeExt(500);
  const std::string addUser = Bytes(std::vector<UserRecord>{newcomer});
  const std::string addExt = Bytes(std::vector<ExtUserRecord>{newcomerExt});
  struct Change {
    const char* name;
    bool users, ext;
  };
  const Change changes[] = {
      {"a record appended to USERS.BBS", true, false},
      {"a record appended to USERSPB.BBS", false, true},
      {"a record appended to both", true, true},
  };
  std::map<std::string, Files> cleanOf;  // what a clean pass makes of the board's files
  auto cleanOfBoard = [&](const Change& c) -> const Files& {
    auto [it, fresh] = cleanOf.try_emplace(c.name);
    if (fresh) it->second = CleanOf(users + (c.users ? addUser : ""), exts + (c.ext ? addExt : ""));
    return it->second;
  };
  // ... and of the finished pass's files with the board's change.
  std::map<std::string, Files> cleanOfPassed;
  auto cleanOfPassedBoard = [&](const Change& c) -> const Files& {
    auto [it, fresh] = cleanOfPassed.try_emplace(c.name);
    if (fresh) {
      it->second =
          CleanOf(clean.users + (c.users ? addUser : ""), clean.exts + (c.ext ? addExt : ""));
    }
    return it->second;
  };
  int heldBack = 0, keptBesidePlaced = 0;
  for (const Way& way : kWays) {
    const std::vector<FaultEnv::Seen> seen = OperationsOf(way.links);
    for (int at : PuttingInPlace(seen)) {
      for (const Change& c : changes) {
        SCOPED_TRACE(std::string(way.name) + ", stopped at operation " + std::to_string(at) + ": " +
                     Describe(seen[static_cast<size_t>(at - 1)]) + "; " + c.name);
        BbsTree t;
        Fresh(t);
        StopAt(t, way.links, at);
        if (!MarkerOf(t).committed) break;
        // Between its two renames (no second names) a live name is
        // missing, and the board would make a file of its own: not this case.
        if (!FileExists(t.UserFile("USERS.BBS")) || !FileExists(t.UserFile("USERSPB.BBS"))) break;
        const bool waiting[] = {FileExists(t.UserFile("USERS.QNW")),
                                FileExists(t.UserFile("USERSPB.QNW"))};
        const bool changed[] = {c.users, c.ext};
        const Files before = NewFiles(t);
        if (c.users) Append(t, "USERS.BBS", addUser);
        if (c.ext) Append(t, "USERSPB.BBS", addExt);

        NextPass next = RunNextPass(t, way.links);
        ASSERT_EQ(next.code, 0);
        struct OneFile {
          const char* live;
          const char* backup;
          const std::string& original;
          const std::string& done;
          const std::string& older;
          const std::string& added;
          const std::string& left;
        };
        const OneFile files[] = {
            {"USERS.BBS", "USERS.BAK", users, clean.users, older.users, addUser, before.users},
            {"USERSPB.BBS", "USERSPB.BAK", exts, clean.exts, older.exts, addExt, before.exts},
        };
        bool anyPlaced = !waiting[0] || !waiting[1];
        bool anyChanged = (waiting[0] && changed[0]) || (waiting[1] && changed[1]);
        std::vector<std::string> said = AboutTheLastPass(t);
        DirFiles want;
        bool placed[2];
        for (size_t i = 0; i < 2; ++i) {
          const OneFile& f = files[i];
          bool ready = waiting[i] && !changed[i];
          placed[i] = !waiting[i] || (ready && (anyPlaced || !anyChanged));
          bool finished = waiting[i] && placed[i];
          std::string line = std::string("+ Finished the last pass: ") + f.live + " in place";
          EXPECT_EQ(std::count(said.begin(), said.end(), line), finished ? 1 : 0) << line;
          // A file that waits and does not go in place stays the board's,
          // and the run says why: the board changed it, or the other file.
          std::string kept = std::string("! ") + f.live + " changed since the last pass: kept";
          std::string held = std::string("! ") + f.live + " kept, as the other user file changed";
          EXPECT_EQ(std::count(said.begin(), said.end(), kept), waiting[i] && changed[i] ? 1 : 0)
              << kept;
          EXPECT_EQ(std::count(said.begin(), said.end(), held),
                    waiting[i] && !changed[i] && !placed[i] ? 1 : 0)
              << held;
          // In place: the new file (with the record, where the board wrote
          // to it); else the board's file with the record.
          want[f.live] = (finished ? f.done : f.left) + (changed[i] ? f.added : "");
          want[f.backup] = placed[i] ? f.original : f.older;
        }
        EXPECT_EQ(said.size(), static_cast<size_t>(waiting[0]) + static_cast<size_t>(waiting[1]))
            << ::testing::PrintToString(said);
        // The killed pass took effect where a file of it is in place: its
        // journal entry is done before the next pass begins its own.
        bool tookEffect = placed[0] || placed[1];
        if (tookEffect) want["QUILLET.JNL"] = clean.journal;
        EXPECT_TRUE(Same(next.atFirstNewFile, want));
        heldBack += waiting[0] && waiting[1] && !placed[0] && !placed[1];
        keptBesidePlaced += placed[0] != placed[1];

        // The newcomer is a user of the output, validated.
        Files out = NewFiles(t);
        if (c.users) {
          std::vector<UserRecord> got = Records<UserRecord>(out.users);
          ASSERT_EQ(got.size(), b.users.size() + 1);
          EXPECT_EQ(user::Name(got.back()), "Newcomer");
          EXPECT_EQ(user::Level(got.back()), 20);
        }
        if (c.ext && !c.users) {
          EXPECT_TRUE(out.exts.ends_with(addExt));
        }
        // Where both files went the same way, the output is the clean
        // pass's over the board's files.
        if (placed[0] == placed[1]) {
          const Files& whole = cleanOfBoard(c);
          EXPECT_TRUE(out.users == whole.users) << "USERS.BBS differs";
          EXPECT_TRUE(out.exts == whole.exts) << "USERSPB.BBS differs";
          // The journal: the next pass over the board's files alone, or
          // the killed pass and then the next over its files.
          EXPECT_EQ(out.journal,
                    tookEffect ? clean.journal + cleanOfPassedBoard(c).journal : whole.journal);
        }
      }
    }
  }
  // Both rules were met.
  EXPECT_GT(heldBack, 0);
  EXPECT_GT(keptBesidePlaced, 0);
}

// A live file the board changes while the pass reads it, on a board large
// enough that the pass writes its new files before it has read them all.
class BoardAtWork : public ResumeTest {
 protected:
  int Users() const override { return 1000; }
};

TEST_F(BoardAtWork, ALiveFileChangedDuringThePassIsNotReplaced) {
  // The change comes at one operation of the pass: the new file would not
  // hold it, so nothing goes in place, and the board's files stay as the
  // board left them, the older backups as they were.
  struct Case {
    const char* name;
    const char* live;   // the file the board appends to
    const char* after;  // ... after the `nth` operation of one of `ops` on this
    std::vector<Op> ops;
    int nth;
    bool reading;  // the pass reads on after the change
  };
  const Case cases[] = {
      {"USERS.BBS while the pass reads it",
       "USERS.BBS",
       "USERS.QNW",
       {Op::kWrite, Op::kCopy},
       1,
       true},
      {"USERSPB.BBS while the pass reads it",
       "USERSPB.BBS",
       "USERSPB.QNW",
       {Op::kWrite, Op::kCopy},
       1,
       true},
      {"USERS.BBS once the commit record is on disk",
       "USERS.BBS",
       "QUILLET.RUN",
       {Op::kSync},
       2,
       false},
      {"USERSPB.BBS once the commit record is on disk",
       "USERSPB.BBS",
       "QUILLET.RUN",
       {Op::kSync},
       2,
       false},
      {"USERSPB.BBS once USERS.BBS is in place",
       "USERSPB.BBS",
       "USERS.QNW",
       {Op::kRename},
       1,
       false},
  };
  const std::string addUser = Bytes(std::vector<UserRecord>{MakeUser({"Newcomer", 5}, 500)});
  const std::string addExt = Bytes(std::vector<ExtUserRecord>{MakeExt(500)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BbsTree t;
    Fresh(t);
    bool toUsers = std::string(c.live) == "USERS.BBS";
    const std::string added = toUsers ? addUser : addExt;
    bool changed = false, synced = false;
    {
      auto base = t.MakeEnv();
      FaultEnv env(base.get());
      int seenOps = 0;
      bool committing = false;
      env.afterOp = [&](Op op) {
        committing = committing ||
                     (op == Op::kCreate && env.lastPath().find(kMarkerName) != std::string::npos);
        bool onIt = env.lastPath().find(c.after) != std::string::npos;
        if (op == Op::kSync && env.lastPath().ends_with(".QNW")) synced = true;
        if (changed || !onIt || std::find(c.ops.begin(), c.ops.end(), op) == c.ops.end()) return;
        if (++seenOps < c.nth) return;
        changed = true;
        EXPECT_EQ(!synced, c.reading) << "the change came too late or too early";
        Append(t, c.live, added);
      };
      ASSERT_EQ(RunProgram(env, {"V"}).code, 5);
      // A change made while it read stops the pass at its first look:
      // no second name, no commit record.
      if (c.reading) {
        EXPECT_EQ(env.count(Op::kLink), 0);
        EXPECT_FALSE(committing);
      }
    }
    ASSERT_TRUE(changed);
    std::vector<std::string> errors = LastRun(t, '!');
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[0], std::string(c.live) + " changed during the pass: not replaced");
    EXPECT_EQ(errors[1], "Fatal Error: #5: File access denied");
    EXPECT_EQ(
        LastRun(t, '+'),
        (std::vector<std::string>{"Begin, Quillet v1.00", "Running Validator",
                                  "Undone: USERS.BBS and USERSPB.BBS are as they were", "End.  "}));
    const Files left = {toUsers ? users + added : users, toUsers ? exts : exts + added};
    EXPECT_TRUE(DirIs(t, {{"USERS.BBS", left.users},
                          {"USERSPB.BBS", left.exts},
                          {"USERS.BAK", older.users},
                          {"USERSPB.BAK", older.exts}}));

    // The next pass reads the files as the board left them.
    ASSERT_EQ(RunNextPass(t).code, 0);
    EXPECT_TRUE(AboutTheLastPass(t).empty());
    Files want = CleanOf(left.users, left.exts);
    EXPECT_TRUE(DirIs(t, {{"USERS.BBS", want.users},
                          {"USERSPB.BBS", want.exts},
                          {"USERS.BAK", left.users},
                          {"USERSPB.BAK", left.exts},
                          {"QUILLET.JNL", want.journal}}));
    if (toUsers) {
      EXPECT_EQ(user::Name(Records<UserRecord>(want.users).back()), "Newcomer");
      EXPECT_EQ(user::Level(Records<UserRecord>(want.users).back()), 20);
    } else {
      EXPECT_TRUE(want.exts.ends_with(addExt));
    }
  }
}

// A file system that keeps one name per file: the pass puts its files in
// place by renames alone.
class NoHardLinks : public ResumeTest {};

TEST_F(NoHardLinks, AWholePassGivesTheBytesOfACleanPass) {
  EntryInfo before[2];
  {
    auto env = tree.MakeEnv();
    ASSERT_EQ(env->Inspect(tree.UserFile("USERS.BBS"), &before[0]), kOk);
    ASSERT_EQ(env->Inspect(tree.UserFile("USERSPB.BBS"), &before[1]), kOk);
  }
  BbsTree linked;
  Fresh(linked);
  {
    auto env = linked.MakeEnv();
    ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
  }
  WayEnv way(tree, false);
  ASSERT_EQ(RunProgram(way.env(), {"V"}).code, 0);
  EXPECT_TRUE(DirIs(tree, Finished()));
  EXPECT_EQ(LastRun(tree), LastRun(linked));
  // The backups are the old files themselves, renamed.
  EntryInfo after[2];
  ASSERT_EQ(way.base->Inspect(tree.UserFile("USERS.BAK"), &after[0]), kOk);
  ASSERT_EQ(way.base->Inspect(tree.UserFile("USERSPB.BAK"), &after[1]), kOk);
  EXPECT_TRUE(after[0].id == before[0].id);
  EXPECT_TRUE(after[1].id == before[1].id);
}

TEST_F(NoHardLinks, AFailureAtEachRenameIsUndone) {
  // Each file goes in place by two renames: the old file to the backup,
  // the new one to the live name. A failure at any of the four puts the
  // board back as it was found (a board without older backups: the first
  // rename replaces one).
  std::vector<std::string> renames;
  {
    BbsTree other;
    Install(other, b);
    WayEnv way(other, false);
    FaultEnv env(&way.env());
    env.record = true;
    ASSERT_EQ(RunProgram(env, {"V"}).code, 0);
    for (const FaultEnv::Seen& s : env.seen) {
      if (s.op == Op::kRename) renames.push_back(s.path.substr(s.path.find_last_of("/\\") + 1));
    }
  }
  ASSERT_EQ(renames,
            (std::vector<std::string>{"USERS.BBS", "USERS.QNW", "USERSPB.BBS", "USERSPB.QNW"}));
  for (int nth = 1; nth <= 4; ++nth) {
    for (Code code : {kNotSameDevice, kAccessDenied}) {
      SCOPED_TRACE("rename " + std::to_string(nth) + " (" + renames[static_cast<size_t>(nth - 1)] +
                   ") fails with " + std::to_string(code));
      BbsTree t;
      Install(t, b);
      {
        WayEnv way(t, false);
        FaultEnv env(&way.env());
        env.failOp = Op::kRename;
        env.failAt = nth;
        env.failCode = code;
        ASSERT_EQ(RunProgram(env, {"V"}).code, code);
      }
      EXPECT_TRUE(DirIs(t, {{"USERS.BBS", users}, {"USERSPB.BBS", exts}}));
      EXPECT_EQ(LastRun(t, '+'),
                (std::vector<std::string>{"Begin, Quillet v1.00", "Running Validator",
                                          "Undone: USERS.BBS and USERSPB.BBS are as they were",
                                          "End.  "}));
      NextPass next = RunNextPass(t, false);
      ASSERT_EQ(next.code, 0);
      EXPECT_TRUE(AboutTheLastPass(t).empty());
      EXPECT_TRUE(DirIs(t, Finished()));
    }
  }
}

}  // namespace
}  // namespace quillet::testing
