// The real program when a pass cannot finish: a full disk, QUILLET.INI
// missing from the current directory, a user break, a lock left by a killed
// pass, and who owns the new user files, the marker and a new log. A failed
// pass must leave the board exactly as it found it, whatever the next run
// would make of it: the same names in the same spelling, each the very file
// it was with the same bytes, and none of the pass's own files.

#ifndef _WIN32

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pass_files.h"
#include "e2e/undone_report.h"
#include "platform/cp437.h"
#include "support/board.h"
#include "support/board_pass.h"
#include "support/command.h"
#include "support/crlf_lines.h"
#include "support/spawn.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

// A board made by bbsfile at `where`, with a link to the program beside
// its QUILLET.INI.
BoardRecipe MadeAt(const std::string& where, BoardRecipe recipe) {
  return recipe.At(where).NoOriginals();
}

// The user directory now, but for the program's link and a log the run
// writes there.
DirState State(const MadeBoard& b) {
  return DirState(b.dir, {"quillet", "Q.LOG"});
}

class FailedPass : public CommandTest {};

TEST_F(FailedPass, AFullDiskIsUndone) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  TempDir t;
  std::string disk = t / "disk";
  fs::create_directories(disk);
  // Room for the board and a little more, not for its second copy.
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=12m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  {
    MadeBoard b(
        MadeAt(disk + "/pb", {"--users", "5000", "--seed", "11", "--logpath", t / "Q.LOG"}));
    DirState made = State(b);
    int code = WaitFor(Spawn(b.Pass(t / "out")));
    EXPECT_EQ(code, 101);
    // The disk fills in the middle of the new files: the last line before
    // the failure is that of the last user validated.
    std::vector<std::string> run = LastRun(ReadFile(t / "Q.LOG"));
    std::vector<std::string> log = ReportTail(run);
    ASSERT_EQ(log.size(), 4u);
    std::string last = QuotedLast(log, 0);
    EXPECT_EQ(last.rfind("Validated ", 0), 0u) << last;
    ExpectQuotesTheLastStep(run);
    std::vector<std::string> want = UndoneReport("101: Disk write error", last);
    EXPECT_EQ(log, want);
    ExpectConsoleEnds(ReadFile(t / "out"), want);
    EXPECT_EQ(made.Changes(), std::vector<std::string>{});
  }
  umount(disk.c_str());
}

TEST_F(FailedPass, SettingsMissingFromTheCurrentDirectoryAreUndone) {
  TempDir t;
  fs::create_directories(t / "elsewhere");
  MadeBoard b(MadeAt(t / "pb", {"--users", "300", "--seed", "5", "--logpath", t / "Q.LOG"}));
  DirState made = State(b);
  int code = WaitFor(Spawn(b.Pass(t / "out", t / "elsewhere")));
  EXPECT_EQ(code, 2);
  std::vector<std::string> want = UndoneReport("2: File not found", "Opening to read: QUILLET.INI");
  EXPECT_EQ(ReportTail(LastRun(ReadFile(t / "Q.LOG"))), want);
  ExpectConsoleEnds(ReadFile(t / "out"), want);
  EXPECT_EQ(made.Changes(), std::vector<std::string>{});
}

TEST_F(FailedPass, AUserBreakIsUndone) {
  TempDir t;
  MadeBoard b(MadeAt(t / "pb", {"--users", "60000", "--seed", "3", "--eligible", "0.2", "--logpath",
                                t / "Q.LOG"}));
  bool broken = false;
  for (int attempt = 0; attempt < 5 && !broken; ++attempt) {
    DirState before = State(b);
    Process pid = Spawn(b.Pass(t / "out"));
    int code = 0;
    if (!WaitForNewFile(pid, b.dir, 8u << 20, &code)) {
      // The pass was faster than the watch: try again on the board as made.
      ASSERT_EQ(code, 0);
      b.PutBackAsFound();
      continue;
    }
    kill(pid, SIGINT);
    EXPECT_EQ(WaitFor(pid), 255);
    broken = true;
    std::vector<std::string> run = LastRun(ReadFile(t / "Q.LOG"));
    std::vector<std::string> log = ReportTail(run);
    ASSERT_EQ(log.size(), 4u);
    // A break has no text; the last message is the pass's last before it.
    std::vector<std::string> want = UndoneReport("", QuotedLast(log, 0));
    EXPECT_EQ(log, want);
    ExpectQuotesTheLastStep(run);
    ExpectConsoleEnds(ReadFile(t / "out"), want);
    EXPECT_EQ(before.Changes(), std::vector<std::string>{});
  }
  ASSERT_TRUE(broken) << "no pass was slow enough to be broken";
}

TEST_F(FailedPass, ALockLeftByAKilledPassDoesNotStopTheNext) {
  TempDir t;
  MadeBoard b(MadeAt(t / "pb", {"--users", "60000", "--seed", "4", "--eligible", "0.2"}));
  Process pid = Spawn(b.Pass(""));
  int code = 0;
  if (WaitForNewFile(pid, b.dir, 4u << 20, &code)) {
    Kill(pid);
    EXPECT_EQ(WaitFor(pid), kKilled);
  }
  ASSERT_TRUE(FileExists(b.dir + "/QUILLET.LCK"));
  EXPECT_EQ(WaitFor(Spawn(b.Pass(t / "out"))), 0) << ReadFile(t / "out");
  EXPECT_EQ(OwnFilesIn(b.dir), std::vector<std::string>{});
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

// Root's pass on a board of another account works with that account's
// rights (one with no name here: its own group is the files' group).
TEST_F(FailedPass, NewUserFilesKeepTheOwnerAndModeOfTheOldOnes) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to another owner needs root";
  TempDir t;
  ASSERT_EQ(chmod(t.path().c_str(), 0755), 0);
  MadeBoard b(MadeAt(t / "pb", {"--users", "50", "--seed", "2", "--logpath", "Q.LOG"}));
  for (const fs::directory_entry& e : fs::directory_iterator(b.dir)) {
    if (!e.is_symlink()) {
      ASSERT_EQ(chown(e.path().c_str(), 4321, 4322), 0);
    }
  }
  ASSERT_EQ(chown(b.dir.c_str(), 4321, 4322), 0);
  for (const char* name : {"USERS.BBS", "USERSPB.BBS"}) {
    ASSERT_EQ(chmod((b.dir + "/" + name).c_str(), 0660), 0);
  }
  SpawnSpec s = b.Pass(t / "out");
  s.umask = 077;  // root's cron
  ASSERT_EQ(WaitFor(Spawn(s)), 0) << ReadFile(t / "out");
  EXPECT_NE(ReadFile(t / "out").find("Running with the rights of 4321"), std::string::npos)
      << ReadFile(t / "out");
  for (const char* name : {"USERS.BBS", "USERSPB.BBS"}) {
    struct stat st = StatOf(b.dir + "/" + name);
    EXPECT_EQ(st.st_uid, 4321u) << name;
    EXPECT_EQ(st.st_gid, 4322u) << name;
    EXPECT_EQ(st.st_mode & 07777, 0660u) << name;
  }
  // The lock file is the board's too, and whoever runs the next pass can
  // open it to take the lock.
  struct stat lock = StatOf(b.dir + "/QUILLET.LCK");
  EXPECT_EQ(lock.st_uid, 4321u);
  EXPECT_EQ(lock.st_gid, 4322u);
  EXPECT_EQ(lock.st_mode & 07777, 0664u);
}

// True when every directory from the root down to `dir` lets other
// accounts pass through it.
bool OthersCanSearch(const fs::path& dir) {
  std::error_code ec;
  fs::path p = fs::absolute(dir, ec);
  if (ec) return false;
  for (;; p = p.parent_path()) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    if (p == p.root_path()) return true;
  }
}

// A temporary directory that another account can reach, made with mkdtemp
// in the first of the temporary directories that lies under no directory
// closed to others (a checkout's TMPDIR may lie in a home of mode 0700);
// `path` is empty when there is none.
struct ReachableDir {
  ReachableDir() {
    for (const std::string& base :
         {fs::temp_directory_path().string(), std::string("/tmp"), std::string("/var/tmp")}) {
      if (!OthersCanSearch(base)) continue;
      std::string templ = base + "/quillet-test-XXXXXX";
      if (mkdtemp(templ.data()) != nullptr) {
        path = templ;
        return;
      }
    }
  }
  ~ReachableDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  ReachableDir(const ReachableDir&) = delete;
  ReachableDir& operator=(const ReachableDir&) = delete;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

TEST_F(FailedPass, AUserWhoCannotKeepTheOwnerSaysSoAndGoesOn) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  ReachableDir t;
  if (t.path.empty()) {
    GTEST_SKIP() << "no temporary directory that the account nobody can reach: each lies under "
                    "a directory closed to others";
  }
  // The other user must reach the board, its log and the program, which a
  // checkout in a closed directory keeps out of its reach: a copy goes
  // beside the board's QUILLET.INI.
  fs::permissions(t.path, fs::perms::all);
  MadeBoard b(MadeAt(t / "pb", {"--users", "50", "--seed", "2", "--logpath", t / "pb/Q.LOG"}));
  fs::permissions(b.dir, fs::perms::all);
  fs::remove(b.dir + "/quillet");
  fs::copy_file(QUILLET_BINARY, b.dir + "/quillet");
  fs::permissions(b.dir + "/quillet", fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
  for (const char* name : {"USERS.BBS", "USERSPB.BBS"}) {
    std::string path = b.dir + "/" + name;
    ASSERT_EQ(chown(path.c_str(), 4321, 4322), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  }
  for (const char* name : {"QUILLET.INI", "CONFIG.PRO", "TEMPLATE.PB"}) {
    ASSERT_EQ(chmod((b.dir + "/" + name).c_str(), 0666), 0);
  }
  SpawnSpec s = b.Pass(t / "out");
  s.uid = 65534;
  s.gid = 65534;
  ASSERT_EQ(WaitFor(Spawn(s)), 0) << ReadFile(t / "out");
  std::string out = ReadFile(t / "out");
  for (const char* name : {"USERS.BBS", "USERSPB.BBS"}) {
    struct stat st = StatOf(b.dir + "/" + name);
    EXPECT_EQ(st.st_uid, 65534u) << name;
    EXPECT_EQ(st.st_mode & 07777, 0666u) << name;
  }
  // The backups are the files the pass read, with their owner.
  for (const char* name : {"USERS.BAK", "USERSPB.BAK"}) {
    EXPECT_EQ(StatOf(b.dir + "/" + name).st_uid, 4321u) << name;
  }
  // The pass read the live files, and says whose owner it could not keep.
  std::vector<std::string> errors;
  for (const std::string& line : LastRun(ReadFile(b.dir + "/Q.LOG"))) {
    if (line[0] == '!') errors.push_back(line);
  }
  EXPECT_EQ(errors, (std::vector<std::string>{"! USERS.BBS: owner and group not kept",
                                              "! USERSPB.BBS: owner and group not kept"}));
  EXPECT_NE(out.find("QLET USERS.BBS: owner and group not kept\n"), std::string::npos) << out;
  EXPECT_NE(out.find("QLET USERSPB.BBS: owner and group not kept\n"), std::string::npos) << out;
}

TEST_F(FailedPass, AnAccountThatMayNotWriteTheDirectoryEndsWith5) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  // The directory is root's, 0755; the lock file a pass left is there, so
  // the pass's first new file is the first step refused, before it opens a
  // user file. Whether a backup is there or not, the refusal is 5, the pass
  // made nothing, so it undoes nothing, and nothing changes.
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "a backup there" : "no backup");
    TempDir t;
    fs::permissions(t.path(), fs::perms::all);
    MadeBoard b(MadeAt(t / "pb", {"--users", "50", "--seed", "2", "--logpath", t / "Q.LOG"}));
    fs::permissions(b.dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    // Every file is the account's to read and write, as DOS opens them.
    for (const char* name :
         {"USERS.BBS", "USERSPB.BBS", "QUILLET.INI", "CONFIG.PRO", "TEMPLATE.PB"}) {
      ASSERT_EQ(chmod((b.dir + "/" + name).c_str(), 0666), 0);
    }
    WriteFile(b.dir + "/QUILLET.LCK", "");
    ASSERT_EQ(chmod((b.dir + "/QUILLET.LCK").c_str(), 0644), 0);
    if (backup) WriteFile(b.dir + "/USERS.BAK", "the night before");
    DirState before = State(b);
    SpawnSpec s = b.Pass(t / "out");
    s.uid = 65534;
    s.gid = 65534;
    EXPECT_EQ(WaitFor(Spawn(s)), 5) << ReadFile(t / "out");
    const std::vector<std::string> want = {"! Fatal Error: #5: File access denied",
                                           "! Last LOG-message was: Running Validator", "+ End.  "};
    EXPECT_EQ(Tail(LastRun(ReadFile(t / "Q.LOG")), 4),
              (std::vector<std::string>{"+ Running Validator", want[0], want[1], want[2]}));
    ExpectConsoleEnds(ReadFile(t / "out"), want);
    EXPECT_EQ(before.Changes(), std::vector<std::string>{});
  }
}

// Kills a pass of `s` once it has written `bytes` of its new USERS.BBS;
// false when it ended before.
bool KilledMidway(const MadeBoard& b, const SpawnSpec& s, uint64_t bytes) {
  Process pid = Spawn(s);
  int code = 0;
  if (!WaitForNewFile(pid, b.dir, bytes, &code)) return false;
  Kill(pid);
  return WaitFor(pid) == kKilled;
}

// A pass killed while it writes its new files leaves them behind (no
// marker: that is made only when they are whole); they and a log the run
// made take the bits of the files the pass read, so any account that may
// run the pass can read the log and have the next pass remove them.
TEST_F(FailedPass, TheMarkerAndANewLogOfAKilledPassTakeTheBitsOfUsersBbs) {
  TempDir t;
  MadeBoard b(MadeAt(t / "pb", {"--users", "60000", "--seed", "4", "--eligible", "0.2", "--logpath",
                                t / "pb/Q.LOG"}));
  ASSERT_FALSE(FileExists(b.dir + "/Q.LOG"));
  ASSERT_EQ(chmod((b.dir + "/USERS.BBS").c_str(), 0664), 0);
  ASSERT_EQ(chmod((b.dir + "/USERSPB.BBS").c_str(), 0660), 0);
  SpawnSpec s = b.Pass(t / "out");
  s.umask = 077;
  if (!KilledMidway(b, s, 4u << 20)) GTEST_SKIP() << "the pass ended before it could be killed";
  EXPECT_EQ(OwnFilesIn(b.dir), (std::vector<std::string>{"USERS.QNW", "USERSPB.QNW"}));
  EXPECT_EQ(StatOf(b.dir + "/USERS.QNW").st_mode & 07777, 0664u);
  EXPECT_EQ(StatOf(b.dir + "/USERSPB.QNW").st_mode & 07777, 0660u);
  EXPECT_EQ(StatOf(b.dir + "/Q.LOG").st_mode & 07777, 0664u);
  // A log that was there keeps its own.
  ASSERT_EQ(chmod((b.dir + "/Q.LOG").c_str(), 0600), 0);
  EXPECT_EQ(WaitFor(Spawn(s)), 0) << ReadFile(t / "out");
  EXPECT_EQ(StatOf(b.dir + "/Q.LOG").st_mode & 07777, 0600u);
  std::vector<std::string> run = LastRun(ReadFile(b.dir + "/Q.LOG"));
  EXPECT_NE(std::find(run.begin(), run.end(), "+ Removed the new files of an unfinished pass"),
            run.end());
  EXPECT_EQ(OwnFilesIn(b.dir), std::vector<std::string>{});
  EXPECT_EQ(StatOf(b.dir + "/USERS.BBS").st_mode & 07777, 0664u);
  EXPECT_EQ(StatOf(b.dir + "/USERSPB.BBS").st_mode & 07777, 0660u);
}

// A directory where a backup goes could not be renamed over once the new
// files are in place: it is refused before the pass changes anything.
TEST_F(FailedPass, ABackupThatIsADirectoryIsRefusedBeforeAnythingChanges) {
  TempDir t;
  MadeBoard b(MadeAt(
      t / "pb", {"--users", "300", "--seed", "4", "--eligible", "0.3", "--logpath", t / "Q.LOG"}));
  const std::string made = ReadFile(b.dir + "/USERS.BBS");
  const std::string madeExt = ReadFile(b.dir + "/USERSPB.BBS");
  fs::create_directory(b.dir + "/USERS.BAK");
  EXPECT_EQ(WaitFor(Spawn(b.Pass(t / "out"))), 5) << ReadFile(t / "out");
  std::vector<std::string> log = ReportTail(LastRun(ReadFile(t / "Q.LOG")));
  EXPECT_EQ(log,
            (std::vector<std::string>{"! USERS.BAK is not a file: delete it",
                                      "! Fatal Error: #5: File access denied",
                                      "! Last LOG-message was: Running Validator", "+ End.  "}));
  EXPECT_TRUE(ReadFile(b.dir + "/USERS.BBS") == made);
  EXPECT_TRUE(ReadFile(b.dir + "/USERSPB.BBS") == madeExt);
  EXPECT_EQ(OwnFilesIn(b.dir), std::vector<std::string>{});
  fs::remove(b.dir + "/USERS.BAK");
  EXPECT_EQ(WaitFor(Spawn(b.Pass(t / "out"))), 0) << ReadFile(t / "out");
}

// Root's cron kills its pass on a board that belongs to another account:
// that account must be able to recover the board itself.
TEST_F(FailedPass, TheBoardsAccountRecoversFromRootsKilledPass) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  const uid_t owner = 65534;
  const gid_t group = 65534;
  const std::vector<std::string> make = {"--users", "60000", "--seed", "4", "--eligible", "0.2"};
  TempDir t;
  fs::permissions(t.path(), fs::perms::all);
  std::string users, exts;
  int day = Today();
  {
    MadeBoard clean(MadeAt(t / "clean", make));
    ASSERT_EQ(WaitFor(Spawn(clean.Pass(t / "clean.out"))), 0) << ReadFile(t / "clean.out");
    users = ReadFile(clean.dir + "/USERS.BBS");
    exts = ReadFile(clean.dir + "/USERSPB.BBS");
  }
  std::vector<std::string> args = make;
  args.insert(args.end(), {"--logpath", t / "pb/Q.LOG"});
  MadeBoard b(MadeAt(t / "pb", args));
  // The program itself where that account reaches it, whatever lies above
  // the checkout.
  const std::string program = b.dir + "/quillet";
  fs::remove(program);
  fs::copy_file(QUILLET_BINARY, program);
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  ASSERT_EQ(chown(b.dir.c_str(), owner, group), 0);
  for (const auto& e : fs::directory_iterator(b.dir)) {
    if (e.path() == program) continue;
    ASSERT_EQ(chown(e.path().c_str(), owner, group), 0) << e.path();
    ASSERT_EQ(chmod(e.path().c_str(), 0640), 0) << e.path();
  }
  const ino_t usersFile = StatOf(b.dir + "/USERS.BBS").st_ino;
  const ino_t extFile = StatOf(b.dir + "/USERSPB.BBS").st_ino;
  const std::string made = ReadFile(b.dir + "/USERS.BBS");
  const std::string madeExt = ReadFile(b.dir + "/USERSPB.BBS");
  SpawnSpec root = b.Pass(t / "out");
  root.umask = 077;
  if (!KilledMidway(b, root, 4u << 20)) GTEST_SKIP() << "the pass ended before it could be killed";
  // What root's pass left is the board's account's.
  EXPECT_EQ(OwnFilesIn(b.dir), (std::vector<std::string>{"USERS.QNW", "USERSPB.QNW"}));
  for (const char* name : {"USERS.QNW", "USERSPB.QNW", "Q.LOG"}) {
    struct stat st = StatOf(b.dir + "/" + name);
    EXPECT_EQ(st.st_uid, owner) << name;
    EXPECT_EQ(st.st_gid, group) << name;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
  }
  EXPECT_TRUE(ReadFile(b.dir + "/USERS.BBS") == made);
  EXPECT_TRUE(ReadFile(b.dir + "/USERSPB.BBS") == madeExt);

  SpawnSpec board = b.Pass(t / "out2");
  board.uid = static_cast<int>(owner);
  board.gid = static_cast<int>(group);
  board.umask = 077;
  ASSERT_EQ(WaitFor(Spawn(board)), 0) << ReadFile(t / "out2");
  EXPECT_EQ(OwnFilesIn(b.dir), std::vector<std::string>{});
  // The backups are the very files the board had; the new files those of
  // a clean pass, the account's own.
  EXPECT_EQ(StatOf(b.dir + "/USERS.BAK").st_ino, usersFile);
  EXPECT_EQ(StatOf(b.dir + "/USERSPB.BAK").st_ino, extFile);
  EXPECT_TRUE(ReadFile(b.dir + "/USERS.BAK") == made);
  EXPECT_TRUE(ReadFile(b.dir + "/USERSPB.BAK") == madeExt);
  if (Today() != day) GTEST_SKIP() << "the date changed during the test";
  EXPECT_TRUE(ReadFile(b.dir + "/USERS.BBS") == users);
  EXPECT_TRUE(ReadFile(b.dir + "/USERSPB.BBS") == exts);
  for (const char* name : {"USERS.BBS", "USERSPB.BBS"}) {
    struct stat st = StatOf(b.dir + "/" + name);
    EXPECT_EQ(st.st_uid, owner) << name;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
  }
  std::vector<std::string> run = LastRun(ReadFile(b.dir + "/Q.LOG"));
  EXPECT_NE(std::find(run.begin(), run.end(), "+ Removed the new files of an unfinished pass"),
            run.end());
}

}  // namespace
}  // namespace quillet::testing

#endif  // _WIN32
