// The built program in hostile surroundings, on boards made by `bbsfile
// make`: closed standard descriptors, a user file in two spellings, a log
// that fails, special files where files belong, a NUL in a drive's
// directory, a user break while a write waits. What is checked each time is
// what a sysop would see: the board's files byte for byte, the exit code,
// the console and the log.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/board_pass.h"
#include "support/command.h"
#include "support/dir_snapshot.h"
#include "support/journal_effect.h"
#include "support/spawn.h"
#include "support/test_env.h"
#include "support/text_shape.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

// The board's directory but the program's link and what the shell wrote.
DirSnapshot Take(const std::string& dir) {
  SnapshotOptions board;
  board.skip = {"quillet", "out.txt", "err.txt"};
  return Snapshot(dir, board);
}

struct Outcome {
  int status = -1;
  std::string out;
};

// A board made by `bbsfile make` with its log in the board's directory, and
// a link to the program beside its QUILLET.INI.
MadeBoard LoggedBoard(BoardRecipe recipe, const std::string& sub = "pb") {
  return MadeBoard(recipe.LogInBoard().Named(sub).NoOriginals());
}

// Runs `quillet V` from the board's directory through the shell, with
// `redirections` after the command (standard output goes to out.txt unless
// they say otherwise) and `prefix` before it.
Outcome RunPass(const MadeBoard& b, const std::string& redirections = "",
                const std::string& prefix = "") {
  std::string cmd = "cd " + ShellWord(b.dir) + " && " + prefix +
                    " env -i PATH=/usr/bin:/bin TZ=UTC TERM=dumb PROBOARD=" + ShellWord(b.dir) +
                    " ./quillet V >out.txt 2>err.txt " + redirections;
  int raw = std::system(cmd.c_str());
  Outcome o;
  if (raw != -1 && WIFEXITED(raw)) o.status = WEXITSTATUS(raw);
  o.out = FixClock(ReadFile(b.dir + "/out.txt"));
  return o;
}

std::string Log(const MadeBoard& b) {
  return FixClock(ReadFile(b.dir + "/Q.LOG"));
}

constexpr const char* kAt = "05 Mar 14:03:09 QLET ";

// The report's lines as they end the console and the log.
std::string Report(const std::string& error, const std::string& last) {
  return std::string("! ") + kAt + "Fatal Error: #" + error + "\n! " + kAt +
         "Last LOG-message was: " + last + "\n+ " + kAt + "End.\n";
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// With standard input, output or error closed, the pass gives exactly the
// files (and the log) of a pass with all three open: no file it opens takes
// a standard descriptor's place.
TEST(HostileBinary, ClosedStandardDescriptorsChangeNothing) {
  MadeBoard reference = LoggedBoard({"--users", "5000", "--seed", "7"});
  Outcome normal = RunPass(reference);
  ASSERT_EQ(normal.status, 0) << normal.out;
  DirSnapshot expected = Take(reference.dir);
  const std::string expectedLog = Log(reference);
  struct Case {
    const char* closed;
    const char* redirections;
  };
  const Case cases[] = {
      {"output", ">&-"},
      {"input", "<&-"},
      {"error", "2>&-"},
      {"all three", "<&- >&- 2>&-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closed);
    MadeBoard board = LoggedBoard({"--users", "5000", "--seed", "7"});
    EXPECT_EQ(RunPass(board, c.redirections).status, 0);
    DirSnapshot got = Take(board.dir);
    // CONFIG.PRO and QUILLET.INI name the board's own directory.
    EXPECT_EQ(got.size(), expected.size());
    for (const char* name : {"USERS.BBS", "USERSPB.BBS", "USERS.BAK", "USERSPB.BAK"}) {
      EXPECT_TRUE(got[name] == expected[name]) << name << " differs";
    }
    EXPECT_EQ(Log(board), expectedLog);
  }
}

// A user file or a backup in two spellings: the pass ends with 5 before it
// touches anything, after a line that names the spellings; every file stays
// as it was. A board that holds one spelling of each, in lower case, works.
TEST(HostileBinary, AUserFileInTwoSpellingsIsRefused) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> copies;  // from, to
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"USERS.BBS beside users.bbs",
       {{"USERS.BBS", "users.bbs"}},
       {"Keep one of USERS.BBS and users.bbs"}},
      {"three spellings of USERSPB.BBS",
       {{"USERSPB.BBS", "UsersPB.bbs"}, {"USERSPB.BBS", "userspb.bbs"}},
       {"Keep one of USERSPB.BBS, UsersPB.bbs and userspb.bbs"}},
      {"two backups in two spellings each",
       {{"USERS.BBS", "USERS.BAK"},
        {"USERS.BBS", "Users.Bak"},
        {"USERSPB.BBS", "USERSPB.BAK"},
        {"USERSPB.BBS", "userspb.bak"}},
       {"Keep one of USERS.BAK and Users.Bak", "Keep one of USERSPB.BAK and userspb.bak"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MadeBoard board = LoggedBoard({"--users", "30", "--seed", "11"});
    // The stray copy holds other users, so that losing it would show.
    MadeBoard other = LoggedBoard({"--users", "30", "--seed", "12"}, "other");
    for (const auto& [from, to] : c.copies)
      fs::copy_file(other.dir + "/" + from, board.dir + "/" + to);
    DirSnapshot before = Take(board.dir);
    Outcome o = RunPass(board);
    EXPECT_EQ(o.status, 5);
    // The console shows the start of each line (a long one is cut at its
    // edge), then the report; the log holds the lines whole.
    size_t at = o.out.find("+ " + std::string(kAt) + "Running Validator\n");
    ASSERT_NE(at, std::string::npos) << o.out;
    for (const std::string& line : c.lines) {
      std::string start = std::string("! ") + kAt + line.substr(0, 40);
      EXPECT_EQ(o.out.find(start, at), o.out.find('\n', at) + 1) << o.out;
      at = o.out.find('\n', at) + 1;
    }
    EXPECT_EQ(o.out.find(Report("5: File access denied", "Running Validator"), at),
              o.out.find('\n', at) + 1)
        << o.out;
    std::string log = Log(board);
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(Contains(log, std::string("! ") + kAt + line + "\r\n")) << log;
    }
    DirSnapshot after = Take(board.dir);
    after.erase("Q.LOG");
    before.erase("Q.LOG");
    // The lock is taken before the user directory is looked at; its file
    // stays, empty.
    EXPECT_EQ(after["QUILLET.LCK"], "");
    after.erase("QUILLET.LCK");
    EXPECT_EQ(after, before);
  }

  // One spelling of each, in lower case: a normal pass, whose journal says
  // what the pass over the same board in upper case says.
  int day = Today();
  MadeBoard upper = LoggedBoard({"--users", "30", "--seed", "11"});
  EXPECT_EQ(RunPass(upper).status, 0);
  const std::string journal = JournalEffect(ReadFile(upper.dir + "/QUILLET.JNL"));
  ASSERT_NE(journal, "");
  MadeBoard lower = LoggedBoard({"--users", "30", "--seed", "11"});
  fs::rename(lower.dir + "/USERS.BBS", lower.dir + "/users.bbs");
  fs::rename(lower.dir + "/USERSPB.BBS", lower.dir + "/userspb.bbs");
  DirSnapshot found = Take(lower.dir);
  EXPECT_EQ(RunPass(lower).status, 0);
  DirSnapshot after = Take(lower.dir);
  std::vector<std::string> names;
  for (const auto& entry : after) names.push_back(entry.first);
  // The live files keep their spelling; the backups, of which there was
  // none, and the journal get the program's.
  EXPECT_EQ(names, (std::vector<std::string>{"CONFIG.PRO", "Q.LOG", "QUILLET.INI", "QUILLET.JNL",
                                             "QUILLET.LCK", "TEMPLATE.PB", "USERS.BAK",
                                             "USERSPB.BAK", "users.bbs", "userspb.bbs"}));
  EXPECT_TRUE(after["USERS.BAK"] == found["users.bbs"]);
  EXPECT_TRUE(after["USERSPB.BAK"] == found["userspb.bbs"]);
  EXPECT_TRUE(after["users.bbs"] != found["users.bbs"]) << "nobody was validated";
  if (Today() != day) GTEST_SKIP() << "the date changed during the test";
  EXPECT_EQ(JournalEffect(after["QUILLET.JNL"]), journal);
}

// A log whose writes fail (a file-size limit stands in for a full disk): the
// file gets nothing after the failed line, the run ends with 101, and the
// console shows the report and the end line in full. The failure comes at
// the first line of the run, or at a validation line in the middle of the
// pass; the board is mended by the next run.
TEST(HostileBinary, AFailingLogLeavesTheReportOnTheConsole) {
  constexpr size_t kLimit = 256 * 1024;  // the file-size limit, in bytes
  MadeBoard reference = LoggedBoard({"--users", "50", "--seed", "5"});
  ASSERT_EQ(RunPass(reference).status, 0);
  const std::string cleanLog = ReadFile(reference.dir + "/Q.LOG");
  DirSnapshot clean = Take(reference.dir);
  // Where the third validation line of a pass begins in its log.
  size_t third = 0;
  for (int i = 0; i < 3; ++i) third = cleanLog.find("* ", third + 1);
  ASSERT_NE(third, std::string::npos);
  size_t thirdEnd = cleanLog.find("\r\n", third);
  std::string thirdMessage = cleanLog.substr(third + 2 + 22, thirdEnd - third - 2 - 22);
  struct Case {
    const char* what;
    size_t room;  // bytes the log may still take
    std::string last;
  };
  const Case cases[] = {
      {"at the begin line", 2, "Begin, Quillet v1.00"},
      {"at a validation line", third + 1, thirdMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MadeBoard board = LoggedBoard({"--users", "50", "--seed", "5"});
    const std::string old(kLimit - c.room, 'o');
    WriteFile(board.dir + "/Q.LOG", old);
    // The shell counts the limit in blocks of 512 bytes, as POSIX has it.
    Outcome o = RunPass(board, "", "trap '' XFSZ; ulimit -f " + std::to_string(kLimit / 512) + ";");
    EXPECT_EQ(o.status, 101);
    // The second line quotes the last message (cut at the console's edge).
    EXPECT_TRUE(Contains(o.out, std::string("! ") + kAt +
                                    "Fatal Error: #101: Disk write error\n! " + kAt +
                                    "Last LOG-message was: " + c.last.substr(0, 20)))
        << o.out;
    EXPECT_TRUE(o.out.ends_with(std::string("\n+ ") + kAt + "End.\n\n")) << o.out;
    // The log holds its old bytes, then at most what fitted of this run.
    std::string log = ReadFile(board.dir + "/Q.LOG");
    EXPECT_EQ(log.size(), kLimit);
    EXPECT_EQ(log.substr(0, old.size()), old);
    EXPECT_FALSE(Contains(log, "Fatal Error"));
    // The next run, on a disk with room again, finishes the pass.
    fs::remove(board.dir + "/Q.LOG");
    EXPECT_EQ(RunPass(board).status, 0);
    DirSnapshot after = Take(board.dir);
    for (const char* name : {"USERS.BBS", "USERSPB.BBS", "USERS.BAK", "USERSPB.BAK"}) {
      EXPECT_TRUE(after[name] == clean[name]) << name;
    }
  }
}

// A FIFO or a device where the program expects a file: refused with 5 at
// its open (the log with 1, as every log that cannot be opened), at once,
// and the entry is still there as it was; no empty user base is written.
TEST(HostileBinary, FifosAndDevicesAreRefusedAtOnce) {
  struct Case {
    const char* what;
    const char* name;
    bool fifo;  // else a link to /dev/zero
    int status;
  };
  const Case cases[] = {
      {"USERS.BBS a FIFO", "USERS.BBS", true, 5},
      {"USERS.BBS a link to /dev/zero", "USERS.BBS", false, 5},
      {"USERSPB.BBS a FIFO", "USERSPB.BBS", true, 5},
      {"QUILLET.INI a FIFO", "QUILLET.INI", true, 5},
      {"CONFIG.PRO a link to /dev/zero", "CONFIG.PRO", false, 5},
      {"TEMPLATE.PB a FIFO", "TEMPLATE.PB", true, 5},
      {"the log a FIFO", "Q.LOG", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MadeBoard board = LoggedBoard({"--users", "30", "--seed", "3"});
    const std::string path = board.dir + "/" + c.name;
    fs::remove(path);
    if (c.fifo) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else {
      fs::create_symlink("/dev/zero", path);
    }
    DirSnapshot before = Take(board.dir);
    // A minute stands for "for ever" (a loaded machine is slow): the
    // refusal comes at once.
    Outcome o = RunPass(board, "", "timeout -s KILL 60");
    EXPECT_EQ(o.status, c.status) << o.out;
    DirSnapshot after = Take(board.dir);
    // The entry is still there, under its name or as the backup the pass
    // renamed it to, and no user file lost its bytes: each is as it was,
    // or is the backup now.
    std::string kind = c.fifo ? "<fifo>" : "<link to /dev/zero>";
    EXPECT_TRUE(after[c.name] == kind || after["USERS.BAK"] == kind ||
                after["USERSPB.BAK"] == kind);
    for (std::string name : {"USERS.BBS", "USERSPB.BBS"}) {
      if (name == c.name) continue;
      std::string backup = name.substr(0, name.size() - 3) + "BAK";
      EXPECT_TRUE(after[name] == before[name] || after[backup] == before[name]) << name;
    }
  }
}

// A NUL in a [DRIVES] value makes the drive unusable: the user directory on
// it is not found (3), and nothing is touched.
TEST(HostileBinary, ANulInADriveDirectoryIsPathNotFound) {
  MadeBoard board = LoggedBoard({"--users", "30", "--seed", "9", "--drive", "X"});
  const std::string ini = board.dir + "/QUILLET.INI";
  std::string text = ReadFile(ini);
  const std::string line = "X = " + board.dir + "\r\n";
  ASSERT_NE(text.find(line), std::string::npos);
  text.replace(text.find(line), line.size(),
               "X = " + board.dir + std::string(1, '\0') + "/elsewhere\r\n");
  WriteFile(ini, text);
  DirSnapshot before = Take(board.dir);
  Outcome o = RunPass(board);
  EXPECT_EQ(o.status, 3);
  // Where the pass meets it, as it did before it looked for two spellings.
  EXPECT_TRUE(Contains(o.out, Report("3: Path not found", "Opening to read: USERS.BAK"))) << o.out;
  DirSnapshot after = Take(board.dir);
  after.erase("Q.LOG");
  before.erase("Q.LOG");
  EXPECT_EQ(after, before);
}

// A user break while the console's write waits on a pipe nobody reads ends
// the run with 255 and its report in the log, at once; the next run mends
// the board.
TEST(HostileBinary, ABreakEndsAWaitingWrite) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    MadeBoard board = LoggedBoard({"--users", "5000", "--seed", "7", "--eligible", "1"});
    int pipeFds[2];
    // Close-on-exec: the program gets the write end as its standard output only.
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    SpawnSpec spec = PassSpec(board.dir, board.dir);
    spec.stdoutFd = pipeFds[1];
    Process pid = Spawn(spec);
    ASSERT_GE(pid, 0);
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
    if (held <= 0) {
      // Nothing to break into: end the pass rather than leave it running.
      Kill(pid);
      WaitFor(pid);
      close(pipeFds[0]);
      FAIL() << "the pass never filled the pipe";
    }
    kill(pid, sig);
    int code = 0;
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
      ended = Ended(pid, &code);
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
      Kill(pid);
      code = WaitFor(pid);
    }
    close(pipeFds[0]);
    EXPECT_TRUE(ended) << "the break did not end the run";
    EXPECT_EQ(code, 255);
    std::string log = Log(board);
    EXPECT_TRUE(Contains(log, "! " + std::string(kAt) + "Fatal Error: #\r\n")) << log;
    EXPECT_TRUE(Contains(log, "+ " + std::string(kAt) + "End.  \r\n"));
    EXPECT_EQ(RunPass(board).status, 0);
  }
}

}  // namespace
}  // namespace quillet::testing
