// The nightly job of the Windows folder, NIGHTLY.BAT as it is packed, run by
// cmd as the Task Scheduler runs it: from another directory than the
// board's, over a board made by the real bbsfile and passed by the real
// quillet.exe. The status it ends with, whether the pass ran, the report it
// keeps and what it prints, for a good board, one that warns, one whose
// pass would fail and one it cannot run on; the reports it keeps.

#ifdef _WIN32

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/test_env.h"
#include "support/text_shape.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

bool IsReportName(const std::string& name) {
  return Shaped(name, "9999-99-99-999999.txt") || Shaped(name, "9999-99-99-999999_99.txt");
}

// The reports in a board's nightly directory, by name.
std::vector<std::string> Reports(const std::string& board) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(board + "/nightly", ec)) {
    const std::string name = e.path().filename().string();
    if (IsReportName(name)) names.push_back(name);
  }
  return names;
}

// The unpacked folder (NIGHTLY.BAT and bbsfile.exe) and a board of bbsfile
// make's beside it, quillet.exe in the board's directory.
struct Site {
  Site() {
    fs::create_directories(folder);
    fs::copy_file(std::string(QUILLET_BINARY_DIR) + "/package/NIGHTLY.BAT",
                  folder + "/NIGHTLY.BAT");
    fs::copy_file(QUILLET_BBSFILE, folder + "/bbsfile.exe");
    CommandResult made =
        RunCommand({QUILLET_BBSFILE, "make", Backslashed(board), "--users", "30", "--seed", "5"});
    EXPECT_EQ(made.status, 0) << made.out << made.err;
    fs::copy_file(QUILLET_BINARY, board + "/quillet.exe");
    users = ReadFile(board + "/USERS.BBS");
  }

  // cmd /c NIGHTLY.BAT with `args`, started in the temporary directory, with
  // the test's environment but PROBOARD, which the job sets itself.
  CommandResult Run(const std::vector<std::string>& args) const {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      if (_strnicmp(entry.c_str(), "PROBOARD=", 9) != 0) environment.push_back(entry);
    }
    std::vector<std::string> argv = {"cmd", "/c", Backslashed(folder + "/NIGHTLY.BAT")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, Backslashed(t.path()), &environment);
  }

  bool Passed() const {
    return FileExists(board + "/USERS.BAK") && ReadFile(board + "/USERS.BBS") != users;
  }

  TempDir t;
  std::string folder = t / "QUILLET";
  std::string board = t / "PB";
  std::string users;
};

class NightlyBat : public CommandTest {};

struct BoardCase {
  const char* what;
  std::function<void(const Site&)> change;
  int status;
  bool passRuns;
  std::vector<std::string> reportSays;
};

TEST_F(NightlyBat, ChecksPassesAndReportsAsTheBoardHasIt) {
  const std::vector<BoardCase> cases = {
      {"a good board",
       [](const Site&) {},
       0,
       true,
       {"Warnings of bbsfile check: none", "Pass: quillet V ended with 0", "  Validated ",
        " waiting users", "Result: 0 (all well)"}},
      {"a key the check warns about",
       [](const Site& s) {
         WriteFile(s.board + "/QUILLET.INI", ReadFile(s.board + "/QUILLET.INI") + "30=NEWUSER\r\n");
       },
       1,
       true,
       {"Warnings of bbsfile check: 1, listed in ", "Pass: quillet V ended with 0",
        "Result: 1 (the pass ran; the check warned)"}},
      {"no CONFIG.PRO",
       [](const Site& s) { fs::remove(s.board + "/CONFIG.PRO"); },
       2,
       false,
       {"No pass: bbsfile check says it would fail", "  quillet V would fail with code 2",
        "  why: ", "Result: 2 (no pass: the check says it would fail)"}},
  };
  for (const BoardCase& c : cases) {
    SCOPED_TRACE(c.what);
    Site s;
    c.change(s);
    CommandResult r = s.Run({Backslashed(s.board)});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(s.Passed(), c.passRuns);
    if (!c.passRuns) {
      EXPECT_EQ(ReadFile(s.board + "/USERS.BBS"), s.users);
    }

    const std::vector<std::string> reports = Reports(s.board);
    ASSERT_EQ(reports.size(), 1u);
    const std::string name = reports[0].substr(0, reports[0].size() - 4);
    const std::string report = ReadFile(s.board + "/nightly/" + reports[0]);
    EXPECT_TRUE(Has(report, "Quillet nightly job of ")) << report;
    // The name is the time the report says the job started, in its fixed
    // form: YYYY-MM-DD-HHMMSS for "Started YYYY-MM-DD HH:MM:SS".
    EXPECT_TRUE(Has(report, "Started " + name.substr(0, 10) + " " + name.substr(11, 2) + ":" +
                                name.substr(13, 2) + ":" + name.substr(15, 2) + " as "))
        << report;
    EXPECT_TRUE(Has(report, "PROBOARD=" + Backslashed(s.board) + "\r\n")) << report;
    for (const std::string& said : c.reportSays)
      EXPECT_TRUE(Has(report, said)) << said << "\n" << report;
    EXPECT_FALSE(Has(report, "\r\r")) << report;
    EXPECT_TRUE(FileExists(s.board + "/nightly/" + name + ".check.txt"));
    EXPECT_EQ(FileExists(s.board + "/nightly/" + name + ".pass.txt"), c.passRuns);
    // A quiet night prints nothing; any other prints its report.
    if (c.status == 0) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(r.out, report);
    }
  }
}

TEST_F(NightlyBat, EndsWithFourWhenItCannotRun) {
  struct Case {
    const char* what;
    std::function<std::vector<std::string>(const Site&)> args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"no board given", [](const Site&) { return std::vector<std::string>{}; },
       "nightly: no board given"},
      {"no such directory",
       [](const Site& s) { return std::vector<std::string>{Backslashed(s.t / "NOBOARD")}; },
       "nightly: no board directory "},
      {"two boards",
       [](const Site& s) {
         return std::vector<std::string>{Backslashed(s.board), Backslashed(s.board)};
       },
       "nightly: one board only"},
      {"no quillet.exe in the board",
       [](const Site& s) {
         fs::remove(s.board + "/quillet.exe");
         return std::vector<std::string>{Backslashed(s.board)};
       },
       "nightly: no quillet.exe in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Site s;
    CommandResult r = s.Run(c.args(s));
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, c.says)) << r.out;
    EXPECT_FALSE(fs::exists(s.board + "/nightly"));
    EXPECT_FALSE(s.Passed());
  }
  Site s;
  CommandResult usage = s.Run({"/?"});
  EXPECT_EQ(usage.status, 0);
  EXPECT_TRUE(Has(usage.out, "Usage: NIGHTLY.BAT BOARD")) << usage.out;
}

// The newest 30 reports stay, with their outputs; the oldest beyond them
// go; files of other names are left alone.
TEST_F(NightlyBat, KeepsTheLastThirtyReports) {
  Site s;
  const std::string dir = s.board + "/nightly/";
  std::vector<std::string> old;
  for (int i = 0; i < 30; ++i) {
    std::string name = "2000-01-01-0000" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    old.push_back(name);
    WriteFile(dir + name + ".txt", "old report\r\n");
    WriteFile(dir + name + ".check.txt", "old check\r\n");
    WriteFile(dir + name + ".pass.txt", "old pass\r\n");
  }
  const std::vector<std::string> others = {"notes.txt", "2000-01-01-00000.txt",
                                           "2000-01-01-000000x.txt", "2000-01-01-000000.check.bak"};
  for (const std::string& other : others) WriteFile(dir + other, "mine\r\n");

  CommandResult r = s.Run({Backslashed(s.board)});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Reports(s.board).size(), 30u);
  for (const char* ext : {".txt", ".check.txt", ".pass.txt"}) {
    EXPECT_FALSE(FileExists(dir + old[0] + ext)) << ext;
    EXPECT_TRUE(FileExists(dir + old[1] + ext)) << ext;
    EXPECT_TRUE(FileExists(dir + old[29] + ext)) << ext;
  }
  for (const std::string& other : others) EXPECT_TRUE(FileExists(dir + other)) << other;
}

}  // namespace
}  // namespace quillet::testing

#endif  // _WIN32
