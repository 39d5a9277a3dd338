// check and preview share one set of exit codes, so a script can act on
// either the same way: 0 the pass would end well, 1 it would end well with
// warnings (check only), 2 it would fail, 3 the tool itself could not run.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/spawn.h"
#include "tools/preview_rig.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

class ExitCodes : public CommandTest {};

struct BoardCase {
  const char* name;
  std::vector<std::string> make;
  std::function<void(const std::string& dir)> spoil;
  int check, preview, pass;
};

TEST_F(ExitCodes, CheckAndPreviewAgreeWithThePass) {
  const BoardCase boards[] = {
      {"ends well", {"--users", "80", "--seed", "61"}, nullptr, 0, 0, 0},
      // VALPATH names templates that TEMPLATE.PB does not hold.
      {"warns",
       {"--users", "80", "--seed", "62", "--templates", "0", "--valpath", "2"},
       nullptr,
       1,
       0,
       0},
      {"fails",
       {"--users", "80", "--seed", "63"},
       [](const std::string& dir) { fs::remove(dir + "/CONFIG.PRO"); },
       2,
       2,
       2},
  };
  for (const BoardCase& c : boards) {
    SCOPED_TRACE(c.name);
    MadeBoard b(c.make);
    if (c.spoil) c.spoil(b.dir);
    std::vector<std::string> env = BoardEnvironment(b);
    CommandResult check = RunCommand({QUILLET_BBSFILE, "check"}, b.dir, &env);
    EXPECT_EQ(check.status, c.check) << check.out << check.err;
    CommandResult preview = RunPreview(b, {"--summary"});
    EXPECT_EQ(preview.status, c.preview) << preview.out << preview.err;
    CommandResult pass = b.Quillet({"V"});
    EXPECT_EQ(pass.status, c.pass) << pass.out;
  }
}

// An output that cannot be written (a full disk, here /dev/full) is the
// tool's own failure, whatever the pass would do: a script must not read a
// verdict that nobody could see. The board is left as it was.
TEST_F(ExitCodes, AnOutputThatCannotBeWrittenIsThree) {
  // A board whose pass would end well, one whose check warns, one whose pass
  // would fail: 0, 1 and 2 with an output to write to.
  const BoardCase boards[] = {
      {"ends well", {"--users", "80", "--seed", "65", "--logpath", "Q.LOG"}, nullptr, 0, 0, 0},
      {"warns",
       {"--users", "80", "--seed", "66", "--templates", "0", "--valpath", "2"},
       nullptr,
       1,
       0,
       0},
      {"fails",
       {"--users", "80", "--seed", "67"},
       [](const std::string& dir) { fs::remove(dir + "/TEMPLATE.PB"); },
       2,
       2,
       2},
  };
  for (const BoardCase& c : boards) {
    MadeBoard b(c.make);
    if (c.spoil) c.spoil(b.dir);
    TempDir scratch;
    const std::vector<std::vector<std::string>> commands = {
        {"check"},
        {"preview", b.dir, "--scratch", scratch.path()},
        {"preview", b.dir, "--summary", "--scratch", scratch.path()},
    };
    for (const auto& args : commands) {
      SCOPED_TRACE(std::string(c.name) + ": bbsfile " + args[0] +
                   (args.size() > 4 ? " --summary" : ""));
      std::vector<std::string> argv = {QUILLET_BBSFILE};
      argv.insert(argv.end(), args.begin(), args.end());
      std::vector<std::string> env = BoardEnvironment(b);
      CommandResult seen = RunCommand(argv, b.dir, &env);
      EXPECT_EQ(seen.status, args[0] == "check" ? c.check : c.preview) << seen.out << seen.err;
      DirPicture before = Picture(b.dir);
      int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
      ASSERT_GE(full, 0);
      SpawnSpec s;
      s.argv = argv;
      s.cwd = b.dir;
      s.environment = env;
      s.stdoutFd = full;
      s.output = b.t / "err";
      int status = WaitFor(Spawn(s));
      close(full);
      EXPECT_EQ(status, 3);
      std::string err = ReadFile(b.t / "err");
      EXPECT_NE(err.find("bbsfile: cannot write the output"), std::string::npos) << err;
      EXPECT_EQ(Picture(b.dir), before) << Changes(before, Picture(b.dir));
      EXPECT_TRUE(fs::is_empty(scratch.path()));
    }
  }
}

TEST_F(ExitCodes, ABadArgumentIsThree) {
  MadeBoard b({"--users", "5", "--seed", "64"});
  TempDir t;
  const std::vector<std::vector<std::string>> cases = {
      {"check", b.dir, "--bogus"},
      {"check", b.dir, b.dir},
      {"check", t / "none"},
      {"preview", b.dir, "--bogus"},
      {"preview"},
      {"preview", t / "none"},
      {"preview", b.dir, "--date", "yesterday"},
      {"preview", b.dir, "--scratch", b.dir},
  };
  std::vector<std::string> env = BoardEnvironment(b);
  for (const auto& args : cases) {
    std::vector<std::string> argv = {QUILLET_BBSFILE};
    argv.insert(argv.end(), args.begin(), args.end());
    CommandResult r = RunCommand(argv, b.dir, &env);
    EXPECT_EQ(r.status, 3) << args.back() << r.out;
    EXPECT_NE(r.err.find("bbsfile: "), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace quillet::testing
