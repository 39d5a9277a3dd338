// The built program, started as a sysop would start it: a link to it in the
// board's directory with QUILLET.INI beside it, output to a pipe.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run/run_rig.h"
#include "support/command.h"
#include "support/test_env.h"
#include "support/text_shape.h"

namespace quillet::testing {
namespace {

// Starts the built program in a fresh board directory and compares its exit code, output, log and
// files with those expected. Each case makes its own board, puts the program in it with
// LinkProgram and only then calls RunBinary, which starts the program from that directory. What
// comes back is an Outcome; on POSIX its status stays -1 when the shell gave no normal exit code.
// Text goes through FixClock before it is compared, so the expected strings can hold one fixed
// time.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

#ifdef _WIN32
// The copy in the board's directory, started by its full path, as Windows
// starts a program; the environment holds only what the run needs.
Outcome RunBinary(const CopyOnlyBoard& board, const std::vector<std::string>& args) {
  const std::string dir = board.dir.path();
  std::vector<std::string> argv = {board.dir / "quillet.exe"};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::vector<std::string> environment = {"PROBOARD=" + dir + "\\PB"};
  CommandResult r = RunCommand(argv, dir, &environment);
  return Outcome{r.status, r.out, r.err};
}
#else
// A single quote cannot stand inside a single-quoted shell word, so each one closes the word, adds
// an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Outcome RunBinary(const CopyOnlyBoard& board, const std::vector<std::string>& args) {
  const std::string dir = board.dir.path();
  // env -i keeps the caller's own variables, such as another PROBOARD or TZ, out of the run. The
  // cd comes first because ./quillet, out.txt and err.txt are all relative to the board's
  // directory.
  std::string cmd = "cd " + Quoted(dir) +
                    " && env -i PATH=/usr/bin:/bin TZ=UTC PROBOARD=" + Quoted(dir + "/PB") +
                    " ./quillet";
  for (const std::string& a : args) {
    cmd += ' ';
    cmd += Quoted(a);
  }
  cmd += " >out.txt 2>err.txt";
  int raw = std::system(cmd.c_str());
  Outcome o;
  // system() gives a wait status, not the exit code: on Linux an exit with 2 arrives as 512, and
  // WEXITSTATUS brings back the 2.
  if (raw != -1 && WIFEXITED(raw)) o.status = WEXITSTATUS(raw);
  o.out = ReadFile(dir + "/out.txt");
  o.err = ReadFile(dir + "/err.txt");
  return o;
}
#endif

// The output from the begin line on.
std::string FromBeginLine(const std::string& out) {
  size_t at = out.find("Begin, Quillet v1.00");
  if (at == std::string::npos) return "(no begin line)";
  // Goes back to the start of the line, to keep the stamp before the text. On the very first line
  // rfind gives npos, and npos + 1 wraps to 0, which is the whole output.
  return out.substr(out.rfind('\n', at) + 1);
}

void LinkProgram(const CopyOnlyBoard& board) {
#ifdef _WIN32
  // Windows gives plain users no symbolic links: a sysop copies the program.
  std::filesystem::copy_file(QUILLET_BINARY, board.dir / "quillet.exe");
#else
  ASSERT_EQ(symlink(QUILLET_BINARY, (board.dir / "quillet").c_str()), 0);
#endif
}

TEST(Binary, RunsAsASysopWouldStartIt) {
  const std::string begin = Milestone("Begin, Quillet v1.00");
  const std::vector<std::string> start = {"", begin, TraceOf("Main Program;"),
                                          TraceOf("Procedure Init;")};
  const std::string hint = TraceOf("Procedure Hint;");
  std::vector<std::string> onePass = start;
  for (const std::string& l : EndedPassLines(true)) onePass.push_back(l);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> log;
    std::string out;  // from the begin line on
    bool passRan;
  };
  std::vector<std::string> noArgs = start;
  noArgs.push_back(hint);
  std::vector<std::string> vxv = onePass;
  // The expected run for V X V has one pass, then the hint: X ends the run with the usage text,
  // and the second V starts nothing.
  vxv.push_back(hint);
  std::vector<std::string> v = onePass;
  v.push_back(Milestone("End.  "));
  const Case cases[] = {
      {"no arguments", {}, noArgs, begin + "\n" + kUsage, false},
      {"X V", {"X", "V"}, noArgs, begin + "\n" + kUsage, false},
      {"V X V",
       {"V", "X", "V"},
       vxv,
       begin + "\n" + Milestone("Running Validator") + "\n" + Milestone(kNoneValidated) + "\n" +
           kUsage,
       true},
      {"v",
       {"v"},
       v,
       begin + "\n" + Milestone("Running Validator") + "\n" + Milestone(kNoneValidated) + "\n" +
           Milestone("End.") + "\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CopyOnlyBoard board("6");
    LinkProgram(board);
    Outcome o = RunBinary(board, c.args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(FixClock(FromBeginLine(o.out)), c.out);
    EXPECT_EQ(FixClock(board.Log()), CrLfLines(c.log));
    EXPECT_EQ(FileExists(board.dir / "PB/USERS.BAK"), c.passRan);
    // Holds for the cases with a pass too: no user is validated, so the user file must come out
    // byte for byte the same.
    EXPECT_EQ(board.PbFile("USERS.BBS"), board.users);
  }
}

TEST(Binary, FailuresEndWithTheirCodeAndTheReport) {
  struct Case {
    const char* name;
    std::string ini;  // empty: no QUILLET.INI
    // The same number as in the Fatal Error line of the tail: 2 with #2, 1 with #1.
    int status;
    std::string tail;
  };
  const Case cases[] = {
      {"no settings file", "", 2,
       "! 05 Mar 14:03:09 *ZEM Fatal Error: #2: File not found\n"
       "! 05 Mar 14:03:09 *ZEM Last LOG-message was: Initialized LOG system\n"
       "+ 05 Mar 14:03:09 *ZEM End.\n\n"},
      {"log that cannot be created", "[PATHS]\r\nLOGPATH = NODIR\\Q.LOG\r\n", 1,
       "Error while Creating LOG-File\n"
       "! 05 Mar 14:03:09 QLET Cannot create NODIR\\Q.LOG: no such directory\n"
       "! 05 Mar 14:03:09 QLET Fatal Error: #1: Invalid function number\n"
       "! 05 Mar 14:03:09 QLET Last LOG-message was: Initialized LOG system\n"
       "+ 05 Mar 14:03:09 QLET End.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CopyOnlyBoard board("2");
    // The board comes with settings of its own, which must go first, or the case without a file
    // would find them.
    std::remove((board.dir / "QUILLET.INI").c_str());
    if (!c.ini.empty()) WriteFile(board.dir / "QUILLET.INI", c.ini);
    LinkProgram(board);
    Outcome o = RunBinary(board, {"V"});
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err, "");
    std::string out = FixClock(o.out);
    // Stops here on a short output, since the subtraction below would wrap round and substr would
    // throw.
    ASSERT_GE(out.size(), c.tail.size());
    EXPECT_EQ(out.substr(out.size() - c.tail.size()), c.tail);
    if (c.ini.empty()) {
      // The line before the report says where the file was looked for:
      // beside the program, by the path it was started by (the full path
      // on Windows, cut to its end).
      const std::string before = out.substr(0, out.size() - c.tail.size());
      // The search starts before the closing line end, or it would find that one and leave an
      // empty line. With "a\nbc\n", 5 characters, it starts at 3, finds the line end at 1 and
      // yields "bc\n".
      const std::string line = before.substr(before.rfind('\n', before.size() - 2) + 1);
#ifdef _WIN32
      const std::string name = std::filesystem::path(board.dir.path()).filename().string();
      EXPECT_EQ(line.rfind("! 05 Mar 14:03:09 *ZEM QUILLET.INI not found in ", 0), 0u) << line;
      EXPECT_NE(line.find(name + "\\\n"), std::string::npos) << line;
#else
      EXPECT_EQ(line, "! 05 Mar 14:03:09 *ZEM QUILLET.INI not found in ./\n");
#endif
    }
    // Both failures must end the run before the pass makes its backup.
    EXPECT_FALSE(FileExists(board.dir / "PB/USERS.BAK"));
  }
}

}  // namespace
}  // namespace quillet::testing
