// What the pass refuses before it renames anything, on the real binary: a
// lock file it could not hold, user files that are symbolic links, a
// LOGPATH that names one of the board's files; and two passes whose lock
// file is deleted or replaced while the first one runs.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pass_files.h"
#include "support/board.h"
#include "support/dir_snapshot.h"
#include "support/spawn.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class Refusals : public CommandTest {};

struct Refusal {
  const char* what;
  // Sets the fault up on the board in `dir`, beside the test's own `spare`.
  std::function<void(const std::string& dir, const std::string& spare)> make;
  const char* line;  // the level-0 line on the console (and in the log when there is one)
  bool logged;       // the log is opened before the refusal
};

TEST_F(Refusals, EachEndsWith5AndTouchesNothing) {
  auto link = [](const std::string& target, const std::string& at) {
    fs::create_symlink(target, at);
  };
  const std::vector<Refusal> cases = {
      {"a lock file linked to itself",
       [&](const std::string& d, const std::string&) { link("QUILLET.LCK", d + "/QUILLET.LCK"); },
       "QUILLET.LCK is a link: delete it while no pass runs", true},
      {"a lock file linked through a file",
       [&](const std::string& d, const std::string&) { link("CONFIG.PRO/x", d + "/QUILLET.LCK"); },
       "QUILLET.LCK is a link: delete it while no pass runs", true},
      {"a lock file linked to a file elsewhere",
       [&](const std::string& d, const std::string& spare) {
         WriteFile(spare + "/other.lck", "");
         link(spare + "/other.lck", d + "/QUILLET.LCK");
       },
       "QUILLET.LCK is a link: delete it while no pass runs", true},
      {"a lock file that is a directory",
       [](const std::string& d, const std::string&) { fs::create_directory(d + "/QUILLET.LCK"); },
       "QUILLET.LCK is not a file: delete it while no pass runs", true},
      {"a lock file that is a FIFO",
       [](const std::string& d, const std::string&) {
         ASSERT_EQ(mkfifo((d + "/quillet.lck").c_str(), 0644), 0);
       },
       "QUILLET.LCK is not a file: delete it while no pass runs", true},
      {"USERS.BBS a link",
       [&](const std::string& d, const std::string& spare) {
         fs::rename(d + "/USERS.BBS", spare + "/USERS.BBS");
         link(spare + "/USERS.BBS", d + "/USERS.BBS");
       },
       "USERS.BBS is a link: use the file itself", true},
      {"userspb.bbs a link in lower case",
       [&](const std::string& d, const std::string& spare) {
         fs::rename(d + "/USERSPB.BBS", spare + "/USERSPB.BBS");
         link(spare + "/USERSPB.BBS", d + "/userspb.bbs");
       },
       "USERSPB.BBS is a link: use the file itself", true},
      {"USERS.BAK a link",
       [&](const std::string& d, const std::string& spare) {
         WriteFile(spare + "/old", "");
         link(spare + "/old", d + "/USERS.BAK");
       },
       "USERS.BAK is a link: use the file itself", true},
      {"USERSPB.BAK a link that leads nowhere",
       [&](const std::string& d, const std::string&) { link("nowhere", d + "/USERSPB.BAK"); },
       "USERSPB.BAK is a link: use the file itself", true},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    MadeBoard b({"--users", "30", "--seed", "4", "--logpath", "Q.LOG"});
    fs::create_directory(b.t / "spare");
    c.make(b.dir, b.t / "spare");
    DirSnapshot before = Snapshot(b.dir);
    DirSnapshot spare = Snapshot(b.t / "spare");
    CommandResult r = b.Quillet({"V"});
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_TRUE(Has(r.out, std::string("QLET ") + c.line)) << r.out;
    EXPECT_TRUE(Has(r.out, "Fatal Error: #5: File access denied")) << r.out;
    EXPECT_FALSE(Has(r.out, "Opening to read")) << r.out;
    std::string log = ReadFile(b.dir + "/Q.LOG");
    EXPECT_TRUE(Has(log, std::string("QLET ") + c.line + "\r\n")) << log;
    DirSnapshot after = Snapshot(b.dir);
    after.erase("Q.LOG");
    before.erase("Q.LOG");
    EXPECT_EQ(ChangedNames(before, after), std::vector<std::string>{});
    EXPECT_EQ(ChangedNames(spare, Snapshot(b.t / "spare")), std::vector<std::string>{});
  }
}

// The log is opened only when it is none of the board's files: its lines
// would land in the user file, whatever name or link leads there.
TEST_F(Refusals, ALogPathThatIsABoardFileEndsWith5BeforeTheLogIsOpened) {
  struct Case {
    const char* what;
    std::string logpath;  // relative to the board's directory
    std::function<void(const std::string& dir, const std::string& spare)> make;
    const char* board;
  };
  const std::vector<Case> cases = {
      {"USERS.BBS itself", "USERS.BBS", nullptr, "USERS.BBS"},
      {"userspb.bbs in another spelling", "userspb.bbs", nullptr, "USERSPB.BBS"},
      {"the backup not made yet", "USERS.BAK", nullptr, "USERS.BAK"},
      // Not there yet and spelt otherwise than the board spells its names:
      // the pass would make the backup under its own spelling beside it.
      {"the backup not made yet, in lower case", "users.bak", nullptr, "USERS.BAK"},
      {"the extended backup not made yet, in mixed case", "USERSPB.bak", nullptr, "USERSPB.BAK"},
      {"the backup by another path to the directory", "../pb/./Users.Bak", nullptr, "USERS.BAK"},
      {"the pass's own new file, in lower case", "userspb.qnw", nullptr, "USERSPB.QNW"},
      {"the marker", "QUILLET.RUN", nullptr, "QUILLET.RUN"},
      {"the lock file", "QUILLET.LCK", nullptr, "QUILLET.LCK"},
      {"a link to USERS.BBS", "../spare/q.log",
       [](const std::string& d, const std::string& spare) {
         fs::create_symlink(d + "/USERS.BBS", spare + "/q.log");
       },
       "USERS.BBS"},
      {"a second hard link of USERSPB.BBS", "../spare/q.log",
       [](const std::string& d, const std::string& spare) {
         fs::create_hard_link(d + "/USERSPB.BBS", spare + "/q.log");
       },
       "USERSPB.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MadeBoard b({"--users", "30", "--seed", "4", "--logpath", c.logpath});
    fs::create_directory(b.t / "spare");
    if (c.make) c.make(b.dir, b.t / "spare");
    DirSnapshot before = Snapshot(b.dir);
    DirSnapshot spare = Snapshot(b.t / "spare");
    CommandResult r = b.Quillet({"V"});
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_TRUE(
        Has(r.out, std::string("QLET LOGPATH is the board's ") + c.board + ": name another file"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "Fatal Error: #5: File access denied")) << r.out;
    EXPECT_FALSE(Has(r.out, "Running Validator")) << r.out;
    EXPECT_EQ(ChangedNames(before, Snapshot(b.dir)), std::vector<std::string>{});
    EXPECT_EQ(ChangedNames(spare, Snapshot(b.t / "spare")), std::vector<std::string>{});
  }
}

// A lock file the account may not open: refused, not passed over.
TEST_F(Refusals, ALockFileTheAccountMayNotOpenEndsWith5) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the pass as another account";
  MadeBoard b({"--users", "30", "--seed", "4", "--logpath", "Q.LOG"});
  WriteFile(b.dir + "/Q.LOG", "");
  WriteFile(b.dir + "/QUILLET.LCK", "");
  for (const fs::directory_entry& e : fs::directory_iterator(b.dir)) {
    if (!e.is_symlink()) {
      ASSERT_EQ(chown(e.path().c_str(), 65534, 65534), 0);
    }
  }
  ASSERT_EQ(chown(b.dir.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown((b.dir + "/QUILLET.LCK").c_str(), 0, 0), 0);
  ASSERT_EQ(chmod((b.dir + "/QUILLET.LCK").c_str(), 0600), 0);
  ASSERT_EQ(chmod(b.t.path().c_str(), 0755), 0);
  DirSnapshot before = Snapshot(b.dir);
  SpawnSpec s = b.Pass(b.t / "out");
  s.uid = 65534;
  s.gid = 65534;
  EXPECT_EQ(WaitFor(Spawn(s)), 5);
  std::string out = ReadFile(b.t / "out");
  EXPECT_TRUE(Has(out, "QLET QUILLET.LCK cannot be opened to lock the user files")) << out;
  DirSnapshot after = Snapshot(b.dir);
  after.erase("Q.LOG");
  before.erase("Q.LOG");
  EXPECT_EQ(ChangedNames(before, after), std::vector<std::string>{});
}

// A hard link is a common way to keep a copy: the pass works as before, and
// the other name keeps the records of before the pass.
TEST_F(Refusals, AUserFileWithASecondHardLinkWorksAndTheOtherNameKeepsTheOldRecords) {
  MadeBoard b({"--users", "30", "--seed", "4"});
  fs::create_hard_link(b.dir + "/USERS.BBS", b.t / "users.copy");
  CommandResult r = b.Quillet({"V"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadFile(b.t / "users.copy"), ReadFile(b.orig + "/USERS.BBS"));
  EXPECT_EQ(ReadFile(b.dir + "/USERS.BAK"), ReadFile(b.orig + "/USERS.BBS"));
  EXPECT_NE(ReadFile(b.dir + "/USERS.BBS"), ReadFile(b.orig + "/USERS.BBS"));
}

// The first pass is held where its console output fills a pipe nobody reads
// (in its record loop, its new files begun beside the live ones); the lock
// file is then deleted or replaced, and a second pass started. It must stop
// with 5 touching nothing, the first pass's new files included, which a
// pass that got in would take for an unfinished pass's and delete; the
// first then ends with 0 and the board is that of one pass.
class LockFileChanged : public CommandTest {};

TEST_F(LockFileChanged, WhileAPassRunsASecondPassStillStops) {
  const std::vector<std::string> make = {"--users", "20000", "--seed", "6", "--eligible", "1"};
  MadeBoard clean(make);
  ASSERT_EQ(clean.Quillet({"V"}).status, 0);
  struct Case {
    const char* what;
    std::function<void(const std::string& lock)> change;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"deleted", [](const std::string& lock) { fs::remove(lock); },
       "Another pass is running on this user base"},
      {"deleted and made anew",
       [](const std::string& lock) {
         fs::remove(lock);
         WriteFile(lock, "");
       },
       "Another pass is running on this user base"},
      {"replaced by a link",
       [](const std::string& lock) {
         fs::remove(lock);
         fs::create_symlink("elsewhere", lock);
       },
       "QUILLET.LCK is a link: delete it while no pass runs"},
      {"replaced by a directory",
       [](const std::string& lock) {
         fs::remove(lock);
         fs::create_directory(lock);
       },
       "QUILLET.LCK is not a file: delete it while no pass runs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MadeBoard b(make);
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    SpawnSpec s = b.Pass();
    s.stdoutFd = pipeFds[1];
    Process first = Spawn(s);
    ASSERT_GE(first, 0);
    close(pipeFds[1]);
    // The pipe is full when the writer waits: its holding stops growing.
    int held = -1;
    for (int i = 0; i < 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      int now = 0;
      ioctl(pipeFds[0], FIONREAD, &now);
      if (now > 0 && now == held) break;
      held = now;
    }
    ASSERT_TRUE(FileExists(b.dir + "/USERS.QNW")) << "the first pass is not in its record loop";
    ASSERT_TRUE(FileExists(b.dir + "/USERSPB.QNW"));
    // The live files are as made until the first pass puts its own in place.
    EXPECT_EQ(ReadFile(b.dir + "/USERS.BBS"), ReadFile(b.orig + "/USERS.BBS"));
    EXPECT_EQ(ReadFile(b.dir + "/USERSPB.BBS"), ReadFile(b.orig + "/USERSPB.BBS"));
    c.change(b.dir + "/QUILLET.LCK");
    DirSnapshot before = Snapshot(b.dir);
    CommandResult second = b.Quillet({"V"});
    EXPECT_EQ(second.status, 5) << second.out;
    EXPECT_TRUE(Has(second.out, std::string("QLET ") + c.line)) << second.out;
    // Only a lock file may be new: the second pass makes one where the
    // name was deleted, before it finds the first pass's lock.
    EXPECT_EQ(ChangedNames(before, Snapshot(b.dir)), std::vector<std::string>{});
    // The first pass goes on once its output is read.
    std::string firstOut;
    char buf[65536];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) firstOut.append(buf, n);
    close(pipeFds[0]);
    EXPECT_EQ(WaitFor(first), 0) << firstOut;
    EXPECT_EQ(ReadFile(b.dir + "/USERS.BBS"), ReadFile(clean.dir + "/USERS.BBS"));
    EXPECT_EQ(ReadFile(b.dir + "/USERSPB.BBS"), ReadFile(clean.dir + "/USERSPB.BBS"));
    EXPECT_EQ(ReadFile(b.dir + "/USERS.BAK"), ReadFile(b.orig + "/USERS.BBS"));
    EXPECT_EQ(ReadFile(b.dir + "/USERSPB.BAK"), ReadFile(b.orig + "/USERSPB.BBS"));
    EXPECT_EQ(OwnFilesIn(b.dir), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace quillet::testing
