#ifndef QUILLET_TESTS_SUPPORT_BOARD_H_
#define QUILLET_TESTS_SUPPORT_BOARD_H_

// The boards the tests run on, built in small named steps. Two kinds:
//
//   Board       records made in-process (users over three levels, two
//               templates), written into a BbsTree by Install: for the
//               tests that run the pass or the program in-process and
//               must state every byte.
//   MadeBoard   a board laid out by `bbsfile make` as a sysop has it, the
//               program linked beside its QUILLET.INI: for the tests of the
//               real programs. A BoardRecipe says what `bbsfile make` is
//               asked for and where the board goes.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "host/records.h"
#include "platform/fs_path.h"
#include "support/bbs_tree.h"
#include "support/board_pass.h"
#include "support/command.h"
#include "support/test_env.h"
#include "support/tool_text.h"

namespace quillet::testing {

// ---- Records made in-process ----------------------------------------------

struct Board {
  std::vector<UserRecord> users;
  std::vector<ExtUserRecord> exts;
  std::vector<TemplateRecord> templates;
};

// The two templates every record board has: NEWUSER (level 20, 30 days)
// and REGULAR (level 30, a year).
inline std::vector<TemplateRecord> TwoTemplates() {
  return {MakeTemplate({"NEWUSER", 20, 30}, 1), MakeTemplate({"REGULAR", 30, 365}, 2)};
}

// User `i` of a board at `level`, with its extended record; both drawn
// from `i`, so that a pass that copies the wrong record shows.
inline void AddUser(Board& b, int i, UserSpec spec) {
  b.users.push_back(MakeUser(spec, static_cast<uint32_t>(i)));
  b.exts.push_back(MakeExt(static_cast<uint32_t>(i)));
}

// `n` users over three levels, a third of them waiting for validation.
inline Board MakeBoard(int n) {
  Board b;
  b.templates = TwoTemplates();
  const uint16_t levels[] = {5, 10, 15};
  for (int i = 0; i < n; ++i) {
    UserSpec spec("User " + std::to_string(i), levels[i % 3]);
    if (i % 3 == 1) spec.expiry = "12-31-99";
    if (i % 7 == 2) spec.comment = "~wait";
    AddUser(b, i, spec);
  }
  return b;
}

// Users over three levels in runs of three; a third are waiting (expiry
// "00-00-00", no "~"), the rest validated already or held back with a "~"
// comment. They come in blocks of `block` of a kind: with long blocks the
// users between two blocks of waiting ones make runs long enough for the
// system's copy of a range.
inline Board ThirdEligible(int n, int block = 1) {
  Board b;
  b.templates = TwoTemplates();
  const uint16_t levels[] = {5, 10, 15};
  for (int i = 0; i < n; ++i) {
    UserSpec spec("User " + std::to_string(i), levels[(i / 3) % 3]);
    if (i / block % 3 == 1) spec.expiry = "12-31-99";
    if (i / block % 3 == 2) spec.comment = "~held";
    AddUser(b, i, spec);
  }
  return b;
}

// `n` users no pass validates, zero bytes but for their names and dates:
// every other one validated already, the rest held back with "~hold"; the
// extended record of user i all of letter 'A' + i.
inline Board NoneWaiting(int n) {
  Board b;
  for (int i = 0; i < n; ++i) {
    UserRecord u{};
    user::SetName(u, "User " + std::to_string(i + 1));
    if (i % 2 == 0) {
      user::SetExpiryDate(u, "12-31-99");
    } else {
      user::SetExpiryDate(u, "00-00-00");
      user::SetComment(u, "~hold");
    }
    b.users.push_back(u);
    ExtUserRecord x;
    x.fill(static_cast<uint8_t>('A' + i));
    b.exts.push_back(x);
  }
  return b;
}

// The settings of a record board: every line at level 4, the log in the
// tree's root, levels 5 and 10 validated by the two templates (15 has no
// entry and stays waiting).
inline std::string RecordBoardSettings(const BbsTree& tree) {
  return "[GENERAL]\r\nLOGLEVEL = 4\r\n[PATHS]\r\nLOGPATH = " + tree.root() +
         "/Q.LOG\r\n[VALPATH]\r\n5 = NEWUSER\r\n10 = REGULAR\r\n";
}

// Writes `b` and its settings into `tree`.
inline void Install(const BbsTree& tree, const Board& b) {
  tree.WriteTemplates(b.templates);
  tree.WriteUsers(b.users);
  tree.WriteExts(b.exts);
  tree.WriteIni(RecordBoardSettings(tree));
}

// ---- Boards made by bbsfile -------------------------------------------------

// What `bbsfile make` is asked for, and where the board goes. The options
// can also be given as written on the command line (`{"--users", "30",
// "--seed", "4"}`), or the two mixed.
struct BoardRecipe {
  BoardRecipe() = default;
  BoardRecipe(std::initializer_list<std::string> makeOptions) : options(makeOptions) {}
  BoardRecipe(std::vector<std::string> makeOptions) : options(std::move(makeOptions)) {}

  // A board of `n` users drawn from `seed`.
  BoardRecipe& Users(int n) { return Option("--users", std::to_string(n)); }
  BoardRecipe& Seed(int seed) { return Option("--seed", std::to_string(seed)); }
  // The share of users waiting for validation ("0.33").
  BoardRecipe& Eligible(const std::string& share) { return Option("--eligible", share); }
  // How many templates TEMPLATE.PB holds, how many VALPATH entries the
  // settings have.
  BoardRecipe& Templates(int n) { return Option("--templates", std::to_string(n)); }
  BoardRecipe& Valpath(int n) { return Option("--valpath", std::to_string(n)); }
  BoardRecipe& LogPath(const std::string& path) { return Option("--logpath", path); }
  // The log as Q.LOG in the board's own directory.
  BoardRecipe& LogInBoard() {
    logInBoard = true;
    return *this;
  }
  // The user directory named through a [DRIVES] letter.
  BoardRecipe& Drive(const std::string& letter) { return Option("--drive", letter); }
  // The layout of a board under DOSBox: DIR is the emulator's drive.
  BoardRecipe& Dosbox() { return Switch("--dosbox"); }
  BoardRecipe& Option(const std::string& name, const std::string& value) {
    options.insert(options.end(), {name, value});
    return *this;
  }
  BoardRecipe& Switch(const std::string& name) {
    options.push_back(name);
    return *this;
  }

  // Made at `dir` (a small disk's directory, a path of the test's) rather
  // than in a temporary directory of the board's own.
  BoardRecipe& At(const std::string& dir) {
    where = dir;
    return *this;
  }
  // In the board's own temporary directory under `name` (else "pb").
  BoardRecipe& Named(const std::string& name) {
    sub = name;
    return *this;
  }
  // The user files as made are not copied aside (a large board, or one on
  // a small disk).
  BoardRecipe& NoOriginals() {
    keepOriginals = false;
    return *this;
  }

  std::vector<std::string> options;
  std::string where;
  std::string sub = "pb";
  bool logInBoard = false;
  bool keepOriginals = true;
};

// Runs `bbsfile make DIR options...`: empty, or what went wrong.
inline std::string MakeBoardIn(const std::string& dir, const std::vector<std::string>& options) {
#ifdef QUILLET_BBSFILE
  std::vector<std::string> argv = {QUILLET_BBSFILE, "make", dir};
  argv.insert(argv.end(), options.begin(), options.end());
  CommandResult made = RunCommand(argv);
  return made.status == 0 ? std::string() : "bbsfile make: " + made.err;
#else
  (void)dir;
  (void)options;
  return "no bbsfile";
#endif
}

// A board made by `bbsfile make`, set up as a sysop sets one up: a link to
// the program beside QUILLET.INI (Windows, which gives plain users no
// links: a copy), so the settings read at start and the VALPATH read at
// each lookup are the same file. Unless the recipe says otherwise, the user
// files as made are kept in `orig` for comparing.
struct MadeBoard {
  explicit MadeBoard(const BoardRecipe& recipe)
      : dir(recipe.where.empty() ? t / recipe.sub : recipe.where) {
    std::vector<std::string> options = recipe.options;
    if (recipe.logInBoard) options.insert(options.begin(), {"--logpath", dir + "/Q.LOG"});
    std::string made = MakeBoardIn(dir, options);
    EXPECT_EQ(made, "");
    if (recipe.keepOriginals) {
      std::filesystem::create_directories(FsPath(orig));
      for (const char* f : {"USERS.BBS", "USERSPB.BBS"}) {
        std::filesystem::copy_file(FsPath(dir + "/" + f), FsPath(orig + "/" + f));
      }
    }
    InstallProgram(QUILLET_BINARY, dir);
  }

  // Runs the program from the board's directory, with PROBOARD naming it
  // and nothing else of the test's environment.
  CommandResult Quillet(const std::vector<std::string>& args) const {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TERM=dumb", "PROBOARD=" + dir};
#ifdef _WIN32
    // Windows looks for a program in the caller's directories, not the child's.
    std::vector<std::string> argv = {dir + "\\quillet.exe"};
#else
    std::vector<std::string> argv = {"./quillet"};
#endif
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, dir, &env);
  }

  CommandResult Bbsfile(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {QUILLET_BBSFILE};
    argv.insert(argv.end(), args.begin(), args.end());
    CommandResult r = RunCommand(argv);
    r.out = ToolText(r.out);
    r.err = ToolText(r.err);
    return r;
  }

  // `quillet V` started from the board's directory (or `cwd`), to be
  // spawned; its console goes to `output`.
  SpawnSpec Pass(const std::string& output = "", const std::string& cwd = "") const {
    SpawnSpec s = PassSpec(dir, dir, output);
    if (!cwd.empty()) s.cwd = cwd;
    return s;
  }

  // After a pass that ran to its end on a board without backups: its
  // backups are the files as they were, and go back under the live names.
  void PutBackAsFound() const {
    std::filesystem::rename(FsPath(dir + "/USERS.BAK"), FsPath(dir + "/USERS.BBS"));
    std::filesystem::rename(FsPath(dir + "/USERSPB.BAK"), FsPath(dir + "/USERSPB.BBS"));
  }

  TempDir t;
  std::string dir;
  std::string orig = t / "orig";
};

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_BOARD_H_
