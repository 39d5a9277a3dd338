// The real program when a pass cannot finish: a full disk, QUILLET.INI
// missing from the current directory, a user break, a lock left by a killed
// pass, and who owns the new user files, the marker and a new log. A failed
// pass must leave the board exactly as it found it, whatever the next run
// would make of it.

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

#include "e2e/undone_report.h"
#include "platform/cp437.h"
#include "support/board_pass.h"
#include "support/command.h"
#include "support/crlf_lines.h"
#include "support/spawn.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

// A board made by bbsfile in `dir`, with a link to the program beside its
// QUILLET.INI, and the user files as made.
struct Board {
  Board(const std::string& where, std::vector<std::string> makeArgs) : dir(where) {
    std::vector<std::string> argv = {QUILLET_BBSFILE, "make", dir};
    argv.insert(argv.end(), makeArgs.begin(), makeArgs.end());
    CommandResult made = RunCommand(argv);
    EXPECT_EQ(made.status, 0) << made.err;
    InstallProgram(QUILLET_BINARY, dir);
    users = ReadFile(dir + "/USERS.BBS");
    exts = ReadFile(dir + "/USERSPB.BBS");
  }

  SpawnSpec Pass(const std::string& output, const std::string& cwd = "") const {
    SpawnSpec s = PassSpec(dir, dir, output);
    if (!cwd.empty()) s.cwd = cwd;
    return s;
  }

  // The live files as made, and nothing a pass leaves behind.
  bool AsMade() const {
    for (const char* name : {"USERS.BAK", "USERSPB.BAK", "QUILLET.RUN"}) {
      if (FileExists(dir + "/" + name)) return false;
    }
    return ReadFile(dir + "/USERS.BBS") == users && ReadFile(dir + "/USERSPB.BBS") == exts;
  }

  std::string dir;
  std::string users;
  std::string exts;
};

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
    Board b(disk + "/pb", {"--users", "5000", "--seed", "11", "--logpath", t / "Q.LOG"});
    int code = WaitFor(Spawn(b.Pass(t / "out")));
    EXPECT_EQ(code, 101);
    // The last line before the failure is that of the last user validated.
    std::vector<std::string> want = UndoneReport("101: Disk write error", "");
    std::vector<std::string> log = Tail(LastRun(ReadFile(t / "Q.LOG")), 5);
    ASSERT_EQ(log.size(), 5u);
    want[1] = log[1];
    EXPECT_EQ(log, want);
    ExpectConsoleEnds(ReadFile(t / "out"), want);
    EXPECT_TRUE(b.AsMade());
  }
  umount(disk.c_str());
}

TEST_F(FailedPass, SettingsMissingFromTheCurrentDirectoryAreUndone) {
  TempDir t;
  fs::create_directories(t / "elsewhere");
  Board b(t / "pb", {"--users", "300", "--seed", "5", "--logpath", t / "Q.LOG"});
  int code = WaitFor(Spawn(b.Pass(t / "out", t / "elsewhere")));
  EXPECT_EQ(code, 2);
  std::vector<std::string> want = UndoneReport("2: File not found", "Opening to read: QUILLET.INI");
  EXPECT_EQ(Tail(LastRun(ReadFile(t / "Q.LOG")), 5), want);
  ExpectConsoleEnds(ReadFile(t / "out"), want);
  EXPECT_TRUE(b.AsMade());
}

TEST_F(FailedPass, AUserBreakIsUndone) {
  TempDir t;
  Board b(t / "pb",
          {"--users", "60000", "--seed", "3", "--eligible", "0.2", "--logpath", t / "Q.LOG"});
  int broken = 0;
  for (int attempt = 0; attempt < 5 && broken == 0; ++attempt) {
    Process pid = Spawn(b.Pass(t / "out"));
    int code = 0;
    if (!WaitForProgress(pid, b.dir, 8u << 20, &code)) {
      // The pass was faster than the watch: try again on the board as made.
      ASSERT_EQ(code, 0);
      fs::remove(b.dir + "/USERS.BBS");
      fs::remove(b.dir + "/USERSPB.BBS");
      fs::rename(b.dir + "/USERS.BAK", b.dir + "/USERS.BBS");
      fs::rename(b.dir + "/USERSPB.BAK", b.dir + "/USERSPB.BBS");
      WriteFile(b.dir + "/USERS.BBS", b.users);
      WriteFile(b.dir + "/USERSPB.BBS", b.exts);
      continue;
    }
    kill(pid, SIGINT);
    EXPECT_EQ(WaitFor(pid), 255);
    broken = 1;
  }
  ASSERT_EQ(broken, 1) << "no pass was slow enough to be broken";
  std::vector<std::string> log = Tail(LastRun(ReadFile(t / "Q.LOG")), 5);
  ASSERT_EQ(log.size(), 5u);
  std::vector<std::string> want = UndoneReport("", log[1].substr(24));
  EXPECT_EQ(log, want);
  ExpectConsoleEnds(ReadFile(t / "out"), want);
  EXPECT_TRUE(b.AsMade());
}

TEST_F(FailedPass, ALockLeftByAKilledPassDoesNotStopTheNext) {
  TempDir t;
  Board b(t / "pb", {"--users", "60000", "--seed", "4", "--eligible", "0.2"});
  Process pid = Spawn(b.Pass(""));
  int code = 0;
  if (WaitForProgress(pid, b.dir, 4u << 20, &code)) {
    Kill(pid);
    EXPECT_EQ(WaitFor(pid), kKilled);
  }
  ASSERT_TRUE(FileExists(b.dir + "/QUILLET.LCK"));
  EXPECT_EQ(WaitFor(Spawn(b.Pass(t / "out"))), 0) << ReadFile(t / "out");
  EXPECT_FALSE(FileExists(b.dir + "/QUILLET.RUN"));
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

TEST_F(FailedPass, NewUserFilesKeepTheOwnerAndModeOfTheOldOnes) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to another owner needs root";
  TempDir t;
  Board b(t / "pb", {"--users", "50", "--seed", "2", "--logpath", t / "Q.LOG"});
  for (const char* name : {"USERS.BBS", "USERSPB.BBS"}) {
    std::string path = b.dir + "/" + name;
    ASSERT_EQ(chown(path.c_str(), 4321, 4322), 0);
    ASSERT_EQ(chmod(path.c_str(), 0660), 0);
  }
  SpawnSpec s = b.Pass(t / "out");
  s.umask = 077;  // root's cron
  ASSERT_EQ(WaitFor(Spawn(s)), 0) << ReadFile(t / "out");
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
  Board b(t / "pb", {"--users", "50", "--seed", "2", "--logpath", t / "pb/Q.LOG"});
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
  std::vector<std::string> errors;
  for (const std::string& line : LastRun(ReadFile(b.dir + "/Q.LOG"))) {
    if (line[0] == '!') errors.push_back(line);
  }
  EXPECT_EQ(errors,
            (std::vector<std::string>{"! USERS.BBS: owner and group of USERS.BAK not kept",
                                      "! USERSPB.BBS: owner and group of USERSPB.BAK not kept"}));
  EXPECT_NE(out.find("USERSPB.BBS: owner and group of USERSPB.BAK not kept"), std::string::npos);
}

TEST_F(FailedPass, AnAccountThatMayNotWriteTheDirectoryEndsWith5) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  // The directory is root's, 0755; the lock file a pass left is there, so
  // the first rename is the first step refused. Whether a backup is there
  // or not, the refusal is 5 and nothing changes.
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "a backup there" : "no backup");
    TempDir t;
    fs::permissions(t.path(), fs::perms::all);
    Board b(t / "pb", {"--users", "50", "--seed", "2", "--logpath", t / "Q.LOG"});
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
    SpawnSpec s = b.Pass(t / "out");
    s.uid = 65534;
    s.gid = 65534;
    EXPECT_EQ(WaitFor(Spawn(s)), 5) << ReadFile(t / "out");
    std::vector<std::string> log = Tail(LastRun(ReadFile(t / "Q.LOG")), 3);
    EXPECT_EQ(log,
              (std::vector<std::string>{"! Fatal Error: #5: File access denied",
                                        "! Last LOG-message was: Running Validator", "+ End.  "}));
    EXPECT_EQ(ReadFile(b.dir + "/USERS.BBS"), b.users);
    EXPECT_EQ(ReadFile(b.dir + "/USERSPB.BBS"), b.exts);
    EXPECT_EQ(ReadFile(b.dir + "/USERS.BAK"), backup ? "the night before" : "");
    EXPECT_EQ(FileExists(b.dir + "/USERS.BAK"), backup);
    EXPECT_FALSE(FileExists(b.dir + "/QUILLET.RUN"));
  }
}

// Kills a pass of `s` once it has written `bytes` of the new USERS.BBS;
// false when it ended before.
bool KilledMidway(const Board& b, const SpawnSpec& s, uint64_t bytes) {
  Process pid = Spawn(s);
  int code = 0;
  if (!WaitForProgress(pid, b.dir, bytes, &code)) return false;
  Kill(pid);
  return WaitFor(pid) == kKilled;
}

TEST_F(FailedPass, TheMarkerAndANewLogOfAKilledPassTakeTheBitsOfUsersBbs) {
  TempDir t;
  Board b(t / "pb",
          {"--users", "60000", "--seed", "4", "--eligible", "0.2", "--logpath", t / "pb/Q.LOG"});
  ASSERT_FALSE(FileExists(b.dir + "/Q.LOG"));
  ASSERT_EQ(chmod((b.dir + "/USERS.BBS").c_str(), 0664), 0);
  SpawnSpec s = b.Pass(t / "out");
  s.umask = 077;
  if (!KilledMidway(b, s, 4u << 20)) GTEST_SKIP() << "the pass ended before it could be killed";
  EXPECT_EQ(StatOf(b.dir + "/QUILLET.RUN").st_mode & 07777, 0664u);
  EXPECT_EQ(StatOf(b.dir + "/Q.LOG").st_mode & 07777, 0664u);
  // A log that was there keeps its own.
  ASSERT_EQ(chmod((b.dir + "/Q.LOG").c_str(), 0600), 0);
  EXPECT_EQ(WaitFor(Spawn(s)), 0) << ReadFile(t / "out");
  EXPECT_EQ(StatOf(b.dir + "/Q.LOG").st_mode & 07777, 0600u);
}

// Root's cron kills its pass on a board that belongs to another account:
// that account must be able to recover the board itself.
TEST_F(FailedPass, TheBoardsAccountRecoversFromRootsKilledPass) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  const uid_t owner = 65534;
  const gid_t group = 65534;
  TempDir t;
  fs::permissions(t.path(), fs::perms::all);
  Board b(t / "pb",
          {"--users", "60000", "--seed", "4", "--eligible", "0.2", "--logpath", t / "pb/Q.LOG"});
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
  SpawnSpec root = b.Pass(t / "out");
  root.umask = 077;
  if (!KilledMidway(b, root, 4u << 20)) GTEST_SKIP() << "the pass ended before it could be killed";
  for (const char* name : {"QUILLET.RUN", "Q.LOG"}) {
    struct stat st = StatOf(b.dir + "/" + name);
    EXPECT_EQ(st.st_uid, owner) << name;
    EXPECT_EQ(st.st_gid, group) << name;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
  }

  SpawnSpec board = b.Pass(t / "out2");
  board.uid = static_cast<int>(owner);
  board.gid = static_cast<int>(group);
  board.umask = 077;
  ASSERT_EQ(WaitFor(Spawn(board)), 0) << ReadFile(t / "out2");
  EXPECT_FALSE(FileExists(b.dir + "/QUILLET.RUN"));
  EXPECT_TRUE(ReadFile(b.dir + "/USERS.BAK") == b.users);
  EXPECT_TRUE(ReadFile(b.dir + "/USERSPB.BAK") == b.exts);
  EXPECT_EQ(ReadFile(b.dir + "/USERS.BBS").size(), b.users.size());
  EXPECT_EQ(ReadFile(b.dir + "/USERSPB.BBS").size(), b.exts.size());
  std::vector<std::string> run = LastRun(ReadFile(b.dir + "/Q.LOG"));
  EXPECT_NE(std::find(run.begin(), run.end(),
                      "+ Resuming: keeping USERS.BAK and USERSPB.BAK"),
            run.end());
}

}  // namespace
}  // namespace quillet::testing

#endif  // _WIN32
