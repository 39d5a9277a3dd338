#include "run/quillet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/env.h"
#include "platform/screen_console.h"
#include "platform/user_break.h"
#include "run/run_rig.h"
#include "settings/settings.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

// Rows of the screen from the begin line down to the cursor's row.
std::string FromBeginLine(const ScreenConsole& con) {
  for (int row = 1; row <= con.cursorRow(); ++row) {
    if (con.RowText(row).find("Begin, Quillet v1.00") == std::string::npos) continue;
    std::string out = con.RowText(row);
    for (int r = row + 1; r <= con.cursorRow(); ++r) {
      out += '\n';
      out += con.RowText(r);
    }
    return out;
  }
  return "(no begin line)";
}

// Every row of the screen down to the cursor's.
std::string ScreenText(const ScreenConsole& con) {
  std::string out;
  for (int row = 1; row <= con.cursorRow(); ++row) out += con.RowText(row) + "\n";
  return out;
}

// Flattens the groups in order, so an expected log can be put together from single lines and whole
// blocks such as PassLines.
std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(Run, TheCommandLineDecidesBetweenPassesAndTheUsageText) {
  const std::string begin = Milestone("Begin, Quillet v1.00");
  const std::string end = Milestone("End.  ");
  const std::vector<std::string> start6 = {"", begin, TraceOf("Main Program;"),
                                           TraceOf("Procedure Init;")};
  const std::vector<std::string> hint6 = {TraceOf("Procedure Hint;")};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string logLevel;
    std::vector<std::string> log;
    std::string console;  // from the begin line on
    int passes;
  };
  const Case cases[] = {
      {"no arguments", {}, "6", Join({start6, hint6}), begin + "\n" + kUsage, 0},
      {"X V", {"X", "V"}, "6", Join({start6, hint6}), begin + "\n" + kUsage, 0},
      {"empty argument", {""}, "6", Join({start6, hint6}), begin + "\n" + kUsage, 0},
      {"v",
       {"v"},
       "6",
       Join({start6, EndedPassLines(true), {end}}),
       begin + "\n" + Milestone("Running Validator") + "\n" + Milestone(kNoneValidated) + "\n" +
           Milestone("End.") + "\n",
       1},
      {"VALIDATE at 5",
       {"VALIDATE"},
       "5",
       Join({{"", begin}, EndedPassLines(false), {end}}),
       begin + "\n" + Milestone("Running Validator") + "\n" + Milestone(kNoneValidated) + "\n" +
           Milestone("End.") + "\n",
       1},
      {"V X V",
       {"V", "X", "V"},
       "6",
       Join({start6, EndedPassLines(true), hint6}),
       begin + "\n" + Milestone("Running Validator") + "\n" + Milestone(kNoneValidated) + "\n" +
           kUsage,
       1},
      {"V vanilla",
       {"V", "vanilla"},
       "4",
       Join({{"", begin}, EndedPassLines(false), EndedPassLines(false), {end}}),
       begin + "\n" + Milestone("Running Validator") + "\n" + Milestone(kNoneValidated) + "\n" +
           Milestone("Running Validator") + "\n" + Milestone(kNoneValidated) + "\n" +
           Milestone("End.") + "\n",
       2},
      {"-v", {"-v"}, "0", {""}, begin + "\n" + kUsage, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CopyOnlyBoard board(c.logLevel);
    TestEnv env(board.dir.path());
    env.programPath = board.dir / "quillet";
    env.environment = {"PATH=/usr/bin", "PROBOARD=" + board.dir / "PB"};
    ScreenConsole con(80, 60);
    EXPECT_EQ(RunQuillet(env, con, c.args), 0);
    EXPECT_EQ(board.Log(), CrLfLines(c.log));
    EXPECT_EQ(FromBeginLine(con), c.console);
    // A pass only copies these users; the backups hold what the last pass read.
    EXPECT_EQ(FileExists(board.dir / "PB/USERS.BAK"), c.passes > 0);
    EXPECT_EQ(board.PbFile("USERS.BBS"), board.users);
    EXPECT_EQ(board.PbFile("USERSPB.BBS"), board.exts);
  }
}

TEST(Run, AMissingSettingsFileEndsWithItsCodeAfterTheTitle) {
  TempDir dir;
  TestEnv env(dir.path());
  env.programPath = dir / "quillet";
  ScreenConsole con(80, 60);
  EXPECT_EQ(RunQuillet(env, con, {"V"}), 2);
  // The report stands below the title, whose last row is two rows up, after
  // the line that says where the file was looked for.
  const int row = con.cursorRow() - 4;
  ASSERT_GT(row, 3);
  EXPECT_EQ(con.RowText(row - 1),
            "! 05 Mar 14:03:09 *ZEM " + SettingsNotFoundLine(dir / "quillet"));
  EXPECT_EQ(con.RowText(row), "! 05 Mar 14:03:09 *ZEM Fatal Error: #2: File not found");
  EXPECT_EQ(con.RowText(row + 1),
            "! 05 Mar 14:03:09 *ZEM Last LOG-message was: Initialized LOG system");
  EXPECT_EQ(con.RowText(row + 2), "+ 05 Mar 14:03:09 *ZEM End.");
  EXPECT_EQ(con.RowText(row + 3), "");
  EXPECT_NE(con.RowText(row - 3), "");
}

// The run says what it did without its console being read: the step it
// ended at, the report's last message and the error line just before it,
// the report's lines as shown, and what the pass found.
TEST(Run, TheReportSaysWhereARunEndedAndWhy) {
  struct Case {
    const char* name;
    std::function<void(CopyOnlyBoard&)> spoil;
    int code;
    RunStep step;
    std::string lastMsg;
    std::string lineBefore;  // "" for none
  };
  const Case cases[] = {
      {"a pass to its end", [](CopyOnlyBoard&) {}, 0, RunStep::kClosing, "", ""},
      {"no settings", [](CopyOnlyBoard& b) { std::filesystem::remove(b.dir / "QUILLET.INI"); }, 2,
       RunStep::kProgramSettings, "Initialized LOG system", "QUILLET.INI not found in"},
      {"no CONFIG.PRO", [](CopyOnlyBoard& b) { std::filesystem::remove(b.dir / "PB/CONFIG.PRO"); },
       2, RunStep::kConfig, "Running Validator", ""},
      {"the lock file a directory",
       [](CopyOnlyBoard& b) { std::filesystem::create_directory(b.dir / "PB/QUILLET.LCK"); }, 5,
       RunStep::kLock, "Running Validator", "QUILLET.LCK is not a file"},
      {"no user files",
       [](CopyOnlyBoard& b) {
         std::filesystem::remove(b.dir / "PB/USERS.BBS");
         std::filesystem::remove(b.dir / "PB/USERSPB.BBS");
       },
       2, RunStep::kUserFiles, "Opening to read: USERS.BAK", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CopyOnlyBoard board("4");
    c.spoil(board);
    TestEnv env(board.dir.path());
    env.programPath = board.dir / "quillet";
    env.environment = {"PATH=/usr/bin", "PROBOARD=" + board.dir / "PB"};
    ScreenConsole con(80, 60);
    RunReport r = RunAndReport(env, con, {"V"});
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.step, c.step);
    EXPECT_EQ(r.lastMsg, c.lastMsg);
    EXPECT_EQ(r.lineBefore.substr(0, c.lineBefore.size()), c.lineBefore) << r.lineBefore;
    EXPECT_EQ(r.lineBefore.empty(), c.lineBefore.empty()) << r.lineBefore;
    if (c.code == 0) {
      EXPECT_TRUE(r.reportShown.empty());
      EXPECT_EQ(r.counts.users, 2u);
      EXPECT_EQ(r.seen.usersSource, "USERS.BBS");
      EXPECT_EQ(r.seen.usersBytes, board.users.size());
      continue;
    }
    // The report's lines are those on the screen, the line before first.
    ASSERT_EQ(r.reportShown.size(), c.lineBefore.empty() ? 2u : 3u);
    int first = 1;
    while (first < con.cursorRow() && con.RowText(first) != r.reportShown[0]) ++first;
    for (size_t i = 0; i < r.reportShown.size(); ++i) {
      EXPECT_EQ(con.RowText(first + static_cast<int>(i)), r.reportShown[i]);
    }
    EXPECT_NE(r.reportShown.back().find("Last LOG-message was: " + c.lastMsg), std::string::npos);
  }
}

// Refuses every replace whose target's name is `name`, as a system refuses
// to replace a read-only file.
class RefuseReplaceOf final : public EnvWrapper {
 public:
  RefuseReplaceOf(Env* target, std::string name) : EnvWrapper(target), name_(std::move(name)) {}
  Code Replace(const std::string& from, const std::string& to) override {
    if (to.size() >= name_.size() &&
        to.compare(to.size() - name_.size(), name_.size(), name_) == 0) {
      return kAccessDenied;
    }
    return EnvWrapper::Replace(from, to);
  }

 private:
  std::string name_;
};

// A run that fails once both new files are in place says so: its pass
// stands. One that fails before says it does not.
TEST(Run, TheReportSaysWhetherAFailedPassStands) {
  const struct {
    const char* refused;
    bool stands;
  } cases[] = {
      {"USERS.BBS", false},   // the first new file does not go in place
      {"USERSPB.BAK", true},  // the last old file does not become the backup
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    CopyOnlyBoard board("4");
    TestEnv system(board.dir.path());
    system.programPath = board.dir / "quillet";
    system.environment = {"PATH=/usr/bin", "PROBOARD=" + board.dir / "PB"};
    RefuseReplaceOf env(&system, c.refused);
    ScreenConsole con(80, 60);
    RunReport r = RunAndReport(env, con, {"V"});
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.step, RunStep::kPutInPlace);
    EXPECT_EQ(r.passStands, c.stands);
  }
  // A pass that runs to its end is no failed one.
  CopyOnlyBoard board("4");
  TestEnv env(board.dir.path());
  env.programPath = board.dir / "quillet";
  env.environment = {"PATH=/usr/bin", "PROBOARD=" + board.dir / "PB"};
  ScreenConsole con(80, 60);
  EXPECT_FALSE(RunAndReport(env, con, {"V"}).passStands);
}

// Counts every use of CONFIG.PRO, and refuses its opens when told to, as a
// file the account may not read.
class ConfigProWatch final : public EnvWrapper {
 public:
  explicit ConfigProWatch(Env* target) : EnvWrapper(target) {}
  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    if (!Counts(path)) return EnvWrapper::Open(path, mode, file);
    return refuse ? kAccessDenied : EnvWrapper::Open(path, mode, file);
  }
  Code Inspect(const std::string& path, EntryInfo* info) override {
    (void)Counts(path);
    return EnvWrapper::Inspect(path, info);
  }
  Code Spellings(const std::string& path, std::vector<std::string>* names) override {
    (void)Counts(path);
    return EnvWrapper::Spellings(path, names);
  }
  bool refuse = false;
  int uses = 0;

 private:
  bool Counts(const std::string& path) {
    std::string upper = path;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool config = upper.find("CONFIG.PRO") != std::string::npos;
    uses += config ? 1 : 0;
    return config;
  }
};

// A run that only shows the usage text reads no CONFIG.PRO, whatever state
// it is in; a pass meets it at its own step, after "Running Validator" and
// with its traces, and ends with the code of what it found.
TEST(Run, CONFIGPROIsReadByThePassAloneAtItsStep) {
  enum class Config { kMissing, kShort, kUnreadable };
  struct State {
    const char* what;
    Config config;
    int passCode;
  };
  const State states[] = {{"missing", Config::kMissing, 2},
                          {"short", Config::kShort, 100},
                          {"unreadable", Config::kUnreadable, 5}};
  const std::vector<std::vector<std::string>> usageRuns = {{}, {"-v"}, {"--help"}, {"-h"}, {"x"}};
  for (const State& st : states) {
    SCOPED_TRACE(st.what);
    // A board with CONFIG.PRO in this state, and the run of `args` on it.
    struct Rig {
      explicit Rig(Config config) : test(board.dir.path()), env(&test) {
        test.programPath = board.dir / "quillet";
        test.environment = {"PROBOARD=" + board.dir / "PB"};
        if (config == Config::kMissing) std::filesystem::remove(board.dir / "PB/CONFIG.PRO");
        if (config == Config::kShort) WriteFile(board.dir / "PB/CONFIG.PRO", std::string(100, 'x'));
        env.refuse = config == Config::kUnreadable;
      }
      int Run(const std::vector<std::string>& args) { return RunQuillet(env, con, args); }
      CopyOnlyBoard board{"6"};
      TestEnv test;
      ConfigProWatch env;
      ScreenConsole con{80, 60};
    };
    for (const auto& args : usageRuns) {
      SCOPED_TRACE(args.empty() ? "(no argument)" : args[0]);
      Rig rig(st.config);
      EXPECT_EQ(rig.Run(args), 0);
      EXPECT_EQ(rig.env.uses, 0);
      const std::string screen = ScreenText(rig.con);
      EXPECT_NE(screen.find("QUILLET [<V>ALIDATE]"), std::string::npos) << screen;
    }
    Rig rig(st.config);
    EXPECT_EQ(rig.Run({"V"}), st.passCode);
    const std::string log = rig.board.Log();
    const std::string steps =
        CrLfLines({Milestone("Running Validator"), TraceOf("Procedure ValInit;")});
    EXPECT_NE(log.find(steps), std::string::npos) << log;
    EXPECT_NE(log.find("Last LOG-message was: Running Validator"), std::string::npos) << log;
    EXPECT_EQ(rig.board.PbFile("USERS.BBS"), rig.board.users);
  }
}

// --help, -h and --version answer without a file: no QUILLET.INI is needed.
TEST(Run, HelpAndVersionReadNoFile) {
  TempDir dir;
  TestEnv env(dir.path());
  env.programPath = dir / "quillet";
  for (const char* arg : {"--help", "-h", "--version"}) {
    SCOPED_TRACE(arg);
    ScreenConsole con(80, 60);
    EXPECT_EQ(RunQuillet(env, con, {arg}), 0);
    std::string screen;
    for (int row = 1; row <= con.cursorRow(); ++row) screen += con.RowText(row) + "\n";
    EXPECT_NE(
        screen.find(std::string(arg) == "--version" ? "Quillet v1.00" : "QUILLET [<V>ALIDATE]"),
        std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("Fatal Error"), std::string::npos) << screen;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Asks for a user break while the progress line of user 2 is written, as a
// Ctrl-C in the middle of a pass would.
class BreakAtSecondUser final : public ConsoleWrapper {
 public:
  explicit BreakAtSecondUser(Console& inner) : ConsoleWrapper(inner) {}

 protected:
  void DoWrite(std::string_view text) override {
    inner_.Write(text);
    if (text.find("     2: ") != std::string_view::npos) RequestBreak();
  }
};

TEST(Run, ABreakInAPassIsReportedAndUndone) {
  CopyOnlyBoard board("4", 3);
  TestEnv env(board.dir.path());
  env.programPath = board.dir / "quillet";
  env.environment = {"PROBOARD=" + board.dir / "PB"};
  ScreenConsole screen(80, 60);
  BreakAtSecondUser con(screen);
  EXPECT_EQ(RunQuillet(env, con, {"V"}), 255);
  EXPECT_EQ(board.Log(),
            CrLfLines(Join({{"", Milestone("Begin, Quillet v1.00")},
                            PassLines(false),
                            {"! " + kAt + "Fatal Error: #",
                             "! " + kAt + "Last LOG-message was: Opening to write: USERSPB.BBS",
                             Milestone("Undone: USERS.BBS and USERSPB.BBS are as they were"),
                             Milestone("End.  ")}})));
  // The user files are as they were before the pass, and the pass's own
  // new files are gone: only the lock file is new.
  EXPECT_EQ(board.PbFile("USERS.BBS"), board.users);
  EXPECT_EQ(board.PbFile("USERSPB.BBS"), board.exts);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(board.dir / "PB")) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"CONFIG.PRO", "QUILLET.LCK", "USERS.BBS", "USERSPB.BBS"}));
  // The report's first line overwrites the progress line; the undo's and
  // the end line follow it.
  const int row = screen.cursorRow() - 5;
  EXPECT_EQ(screen.RowText(row - 1), Milestone("Running Validator"));
  EXPECT_EQ(screen.RowText(row), "! " + kAt + "Fatal Error: #");
  EXPECT_EQ(screen.RowText(row + 1),
            "! " + kAt + "Last LOG-message was: Opening to write: USERSPB.BBS");
  EXPECT_EQ(screen.RowText(row + 2),
            Milestone("Undone: USERS.BBS and USERSPB.BBS are as they were"));
  EXPECT_EQ(screen.RowText(row + 3), Milestone("End."));
}

}  // namespace
}  // namespace quillet::testing
