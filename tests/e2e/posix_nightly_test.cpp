// The nightly job (tools/nightly/nightly, as the build configures it) on
// boards made by the real bbsfile and passed by the real program, started
// as cron starts it: from /, with cron's PATH and nothing else of the
// test's environment. What it prints, the code it ends with, the reports it
// keeps and the board it leaves, for a good board, warnings (accepted or
// not), a board whose pass would fail, a pass that fails, and what a pass
// killed on the spot left; started by root, the account it runs as.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/account_board.h"
#include "support/board.h"
#include "platform/screen_console.h"
#include "run/quillet.h"
#include "support/board_pass.h"
#include "support/fault_env.h"
#include "support/spawn.h"
#include "support/test_env.h"
#include "support/text_shape.h"
#include "validate/marker.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const std::string& Nightly() {
  static const std::string path = std::string(QUILLET_BINARY_DIR) + "/tools/nightly/nightly";
  return path;
}

// A board made with 200 users, 100 of them waiting.
const std::vector<std::string> kMake = {"--users", "200", "--seed", "4"};

struct JobRun {
  int status = -1;
  std::string out;  // what it printed
};

// Runs the job on the board in `dir`, as cron would, with the build's
// bbsfile; what it prints goes to `output`. With `fileSizeLimit` (bytes)
// no file of the job may grow beyond it.
JobRun RunJob(const std::string& dir, const std::string& output,
              const std::vector<std::string>& options = {}, long long fileSizeLimit = -1) {
  SpawnSpec spec;
  spec.argv = {Nightly(), "--bbsfile", QUILLET_BBSFILE};
  spec.argv.insert(spec.argv.end(), options.begin(), options.end());
  spec.argv.push_back(dir);
  spec.cwd = "/";
  spec.environment = {"PATH=/usr/bin:/bin", "TZ=UTC"};
  spec.output = output;
  spec.fileSizeLimit = fileSizeLimit;
  JobRun r;
  r.status = WaitFor(Spawn(spec));
  r.out = ReadFile(output);
  return r;
}

// The reports kept in the board's nightly/ directory, oldest first (their
// names without .txt), and every name there.
bool IsReportName(const std::string& name) {
  return Shaped(name, "9999-99-99-999999.txt") || Shaped(name, "9999-99-99-999999_99.txt");
}
std::vector<std::string> Reports(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir + "/nightly", ec)) {
    std::string name = e.path().filename().string();
    if (IsReportName(name)) names.push_back(name.substr(0, name.size() - 4));
  }
  std::sort(names.begin(), names.end());
  return names;
}
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string LastReport(const std::string& dir) {
  std::vector<std::string> r = Reports(dir);
  return r.empty() ? "" : ReadFile(dir + "/nightly/" + r.back() + ".txt");
}

void Replace(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = ReadFile(path);
  size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " not in " << path;
  WriteFile(path, text.replace(at, from.size(), to));
}

bool UsersAsMade(const MadeBoard& b) {
  return ReadFile(b.dir + "/USERS.BBS") == ReadFile(b.orig + "/USERS.BBS") &&
         ReadFile(b.dir + "/USERSPB.BBS") == ReadFile(b.orig + "/USERSPB.BBS") &&
         !FileExists(b.dir + "/USERS.BAK") && !FileExists(b.dir + "/USERSPB.BAK");
}

// None of the files a pass makes under names of its own is left.
std::vector<std::string> PassFilesLeft(const std::string& dir) {
  std::vector<std::string> left;
  for (const char* own : {"USERS.QNW", "USERSPB.QNW", "USERS.QBK", "USERSPB.QBK", "QUILLET.RUN"}) {
    if (FileExists(dir + "/" + own)) left.push_back(own);
  }
  return left;
}

class NightlyJob : public CommandTest {};

enum class Users {
  kPassed,  // a pass ran and put its new files in place
  kAsMade,  // untouched, no backups
};

struct Outcome {
  const char* name;
  std::function<void(const MadeBoard&)> setUp;
  std::vector<std::string> options;
  long long fileSizeLimit;
  int status;
  bool printed;  // the report is printed (else the job prints nothing)
  Users users;
  std::vector<std::string> reportHas;
  std::vector<std::string> reportLacks;
};

void MisspellTemplate(const MadeBoard& b) {
  Replace(b.dir + "/QUILLET.INI", "5 = NEWUSER", "5 = NEWUSR");
}
const char* kMisspelt =
    "[VALPATH] 5 = NEWUSR: TEMPLATE.PB has no such template (\"Template ... not found!\" for each "
    "user): correct the name or add the template";

TEST_F(NightlyJob, EndsPrintsAndKeepsAsTheBoardHasIt) {
  const std::vector<Outcome> outcomes = {
      {"a good board",
       [](const MadeBoard&) {},
       {},
       -1,
       0,
       false,
       Users::kPassed,
       {"Warnings of bbsfile check: none", "Pass: quillet V ended with 0",
        "  Validated 100 of 100 waiting users", "Result: 0"},
       {"  accepted: "}},
      {"a good board, --verbose",
       [](const MadeBoard&) {},
       {"--verbose"},
       -1,
       0,
       true,
       Users::kPassed,
       {"  Validated 100 of 100 waiting users", "Result: 0"},
       {}},
      {"a misspelt template",
       MisspellTemplate,
       {},
       -1,
       1,
       true,
       Users::kPassed,
       {"Warnings of bbsfile check: 1", std::string("\n  ") + kMisspelt + "\n",
        "  Validated 69 of 100 waiting users", "Result: 1"},
       {"  accepted: "}},
      {"the misspelt template accepted, the accept file with blanks and CR LF",
       [](const MadeBoard& b) {
         MisspellTemplate(b);
         WriteFile(b.dir + "/nightly.accept",
                   "# Level 5 waits for the new template.\r\n\r\n"
                   "   5 = NEWUSR: TEMPLATE.PB has no such template  \r\n");
       },
       {},
       -1,
       0,
       false,
       Users::kPassed,
       {std::string("\n  accepted: ") + kMisspelt + "\n", "  Validated 69 of 100 waiting users",
        "Result: 0 (all well; 1 warning accepted)"},
       {}},
      {"an accept file of a comment and a blank line accepts nothing",
       [](const MadeBoard& b) {
         MisspellTemplate(b);
         WriteFile(b.dir + "/nightly.accept", "# 5 = NEWUSR: TEMPLATE.PB has no such\n\n  \n");
       },
       {},
       -1,
       1,
       true,
       Users::kPassed,
       {std::string("\n  ") + kMisspelt + "\n", "Result: 1"},
       {"  accepted: "}},
      {"a board whose pass would fail (no CONFIG.PRO)",
       [](const MadeBoard& b) { fs::remove(b.dir + "/CONFIG.PRO"); },
       {},
       -1,
       2,
       true,
       Users::kAsMade,
       {"No pass: bbsfile check says it would fail",
        "  quillet V would fail with code 2 while reading CONFIG.PRO",
        "QLET Fatal Error: #2: File not found", "Result: 2"},
       {"Pass: quillet V"}},
      // The check cannot see a disk that fills (here: a file-size limit,
      // which fails the write as a full disk does).
      {"a pass that fails (the new USERS.BBS cannot grow)",
       [](const MadeBoard&) {},
       {},
       100000,
       3,
       true,
       Users::kAsMade,
       {"Pass: quillet V ended with 101", "QLET Fatal Error: #101: Disk write error",
        "QLET Last LOG-message was: ", "QLET Undone: USERS.BBS and USERSPB.BBS are as they were",
        "QLET End.", "Result: 3"},
       {"waiting users"}},
  };
  for (const Outcome& o : outcomes) {
    SCOPED_TRACE(o.name);
    MadeBoard b(kMake);
    o.setUp(b);
    JobRun r = RunJob(b.dir, b.t / "job.out", o.options, o.fileSizeLimit);
    EXPECT_EQ(r.status, o.status) << r.out;
    std::vector<std::string> reports = Reports(b.dir);
    ASSERT_EQ(reports.size(), 1u) << "every run keeps its report";
    const std::string report = LastReport(b.dir);
    EXPECT_EQ(r.out, o.printed ? report : "");
    EXPECT_TRUE(Has(report, "Quillet nightly job of " + b.dir + "\n")) << report;
    for (const std::string& part : o.reportHas)
      EXPECT_TRUE(Has(report, part)) << part << "\n" << report;
    for (const std::string& part : o.reportLacks)
      EXPECT_FALSE(Has(report, part)) << part << "\n" << report;
    // The whole outputs beside the report: the check's always, the pass's
    // where one ran.
    const std::string kept = b.dir + "/nightly/" + reports.back();
    EXPECT_TRUE(Has(ReadFile(kept + ".check.txt"), "\nVerdict\n"));
    EXPECT_EQ(FileExists(kept + ".pass.txt"), o.status != 2);
    if (o.users == Users::kAsMade) {
      EXPECT_TRUE(UsersAsMade(b)) << "the user files were changed";
    } else {
      EXPECT_NE(ReadFile(b.dir + "/USERS.BBS"), ReadFile(b.orig + "/USERS.BBS"));
      EXPECT_EQ(ReadFile(b.dir + "/USERS.BAK"), ReadFile(b.orig + "/USERS.BBS"));
    }
    EXPECT_EQ(PassFilesLeft(b.dir), std::vector<std::string>{});
  }
}

// Where the job cannot run it says why, ends with 4 and runs nothing.
TEST_F(NightlyJob, CannotRun) {
  struct Case {
    const char* name;
    std::function<void(const MadeBoard&)> setUp;
    std::vector<std::string> options;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"no program linked in the board",
       [](const MadeBoard& b) { fs::remove(b.dir + "/quillet"); },
       {},
       "ln -s /usr/bin/quillet "},
      {"--keep 0", [](const MadeBoard&) {}, {"--keep", "0"}, "--keep wants 1 or more"},
      {"--keep of letters",
       [](const MadeBoard&) {},
       {"--keep", "ten"},
       "--keep wants a whole number"},
      {"an unknown option", [](const MadeBoard&) {}, {"--quiet"}, "unknown option --quiet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MadeBoard b(kMake);
    c.setUp(b);
    JobRun r = RunJob(b.dir, b.t / "job.out", c.options);
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_TRUE(Has(r.out, c.says)) << r.out;
    EXPECT_TRUE(UsersAsMade(b));
  }
}

// Only the last N reports stay (30 unless --keep says), each with the
// outputs beside it; nothing else in the directory is touched.
TEST_F(NightlyJob, KeepsTheLastReports) {
  struct Case {
    std::vector<std::string> options;
    int earlier;  // reports of earlier nights in the directory
    std::ptrdiff_t runs;
    std::ptrdiff_t kept;
  };
  for (const Case& c :
       std::vector<Case>{{{}, 31, 1, 30}, {{"--keep", "3"}, 4, 2, 3}, {{"--keep", "5"}, 2, 2, 4}}) {
    SCOPED_TRACE("earlier " + std::to_string(c.earlier) + ", runs " + std::to_string(c.runs));
    MadeBoard b(kMake);
    std::vector<std::string> earlier;
    for (int i = 0; i < c.earlier; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "2020-01-%02d-033000", i + 1);
      earlier.push_back(name);
      for (const char* part : {".txt", ".check.txt", ".pass.txt"}) {
        WriteFile(b.dir + "/nightly/" + name + part, "an earlier night\n");
      }
    }
    WriteFile(b.dir + "/nightly/notes.txt", "the sysop's\n");
    WriteFile(b.dir + "/nightly/2020-01-01-033000.txt.orig", "the sysop's too\n");
    for (std::ptrdiff_t i = 0; i < c.runs; ++i) {
      EXPECT_EQ(RunJob(b.dir, b.t / "job.out", c.options).status, 0);
    }
    std::vector<std::string> reports = Reports(b.dir);
    ASSERT_EQ(static_cast<std::ptrdiff_t>(reports.size()), c.kept)
        << ::testing::PrintToString(reports);
    // The newest stay: this job's runs, then the latest earlier ones.
    std::vector<std::string> want(earlier.end() - (c.kept - c.runs), earlier.end());
    std::vector<std::string> got(reports.begin(), reports.end() - c.runs);
    EXPECT_EQ(got, want);
    for (auto it = reports.end() - c.runs; it != reports.end(); ++it) {
      EXPECT_TRUE(Has(ReadFile(b.dir + "/nightly/" + *it + ".txt"), "Result: 0")) << *it;
    }
    std::vector<std::string> names = Entries(b.dir + "/nightly");
    EXPECT_EQ(names.size(), reports.size() * 3 + 2) << ::testing::PrintToString(names);
    EXPECT_TRUE(FileExists(b.dir + "/nightly/notes.txt"));
    EXPECT_TRUE(FileExists(b.dir + "/nightly/2020-01-01-033000.txt.orig"));
  }
}

// Waits until the pass has written `bytes` of its new USERS.BBS (USERS.QNW
// until it is whole): true with the pass still running.
bool WaitForNewFile(Process pass, const std::string& dir, uint64_t bytes) {
  int code = 0;
  std::error_code ec;
  while (!Ended(pass, &code)) {
    if (fs::file_size(dir + "/USERS.QNW", ec) >= bytes && !ec) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return false;
}

// A pass killed on the spot while it wrote its new files: the live files
// are whole (as made), the killed pass's files are there. The job runs the
// next pass, which clears them and validates.
TEST_F(NightlyJob, RunsThePassAfterAKilledOne) {
  const std::vector<std::string> make = {"--users", "100000", "--seed", "7"};
  int day = Today();
  MadeBoard clean(make);
  CommandResult cleanPass = clean.Quillet({"V"});
  ASSERT_EQ(cleanPass.status, 0);
  // "+ 05 Mar 14:03:09 QLET Validated N of M waiting users"
  size_t count = cleanPass.out.find("Validated ");
  ASSERT_NE(count, std::string::npos) << cleanPass.out;
  const std::string validated =
      cleanPass.out.substr(count, cleanPass.out.find_first_of("\r\n", count) - count);

  MadeBoard b(make);
  Process pass = Spawn(PassSpec(b.dir, b.dir));
  ASSERT_TRUE(WaitForNewFile(pass, b.dir, 1)) << "the pass ended before its new file was begun";
  Kill(pass);
  ASSERT_EQ(WaitFor(pass), kKilled);
  ASSERT_TRUE(FileExists(b.dir + "/USERS.QNW"));
  ASSERT_TRUE(UsersAsMade(b)) << "the killed pass changed a live file";

  JobRun r = RunJob(b.dir, b.t / "job.out");
  if (Today() != day) GTEST_SKIP() << "the date changed during the test";
  // The check may or may not warn of what the killed pass left; the pass
  // runs either way.
  EXPECT_TRUE(r.status == 0 || r.status == 1) << r.out;
  const std::string report = LastReport(b.dir);
  EXPECT_TRUE(Has(report, "Pass: quillet V ended with 0")) << report;
  EXPECT_TRUE(Has(report, "\n  " + validated + "\n")) << validated << "\n" << report;
  // The sysop learns of the night the pass was killed.
  EXPECT_TRUE(Has(report, "\n  Removed the new files of an unfinished pass\n")) << report;
  EXPECT_EQ(PassFilesLeft(b.dir), std::vector<std::string>{});
  EXPECT_TRUE(ReadFile(b.dir + "/USERS.BBS") == ReadFile(clean.dir + "/USERS.BBS"));
  EXPECT_TRUE(ReadFile(b.dir + "/USERSPB.BBS") == ReadFile(clean.dir + "/USERSPB.BBS"));
  EXPECT_TRUE(ReadFile(b.dir + "/USERS.BAK") == ReadFile(b.orig + "/USERS.BBS"));
}

// The program's own pass over the board in `dir`, in a child of the test's
// with a clock of its own, ended at once (as a kill would) by `stop` after
// the operation that makes it true; 0 when it ran to its end, else what it
// ended with.
int PassInChild(const std::string& dir, const std::function<bool(Op)>& stop) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    TestEnv base(dir);
    base.environment = {"PATH=/usr/bin", "PROBOARD=" + dir};
    base.programPath = dir + "/quillet";
    FaultEnv env(&base);
    if (stop) {
      env.afterOp = [&](Op op) {
        if (stop(op)) std::_Exit(77);
      };
    }
    ScreenConsole con(80, 200);
    std::_Exit(RunQuillet(env, con, {"V"}));
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A pass ended while it put its new files in place: its commit record
// (QUILLET.RUN) is there, USERS.BBS is the new file and USERSPB.BBS the
// old one. The job runs the next pass, which finishes that one: the live
// files are both those of the cut pass, whole.
TEST_F(NightlyJob, FinishesAPassCutWhileItPutItsFilesInPlace) {
  MadeBoard whole(kMake);
  ASSERT_EQ(PassInChild(whole.dir, nullptr), 0);

  MadeBoard b(kMake);
  const std::string marker = b.dir + "/" + std::string(kMarkerName);
  ASSERT_EQ(PassInChild(b.dir, [&](Op op) { return op == Op::kRename && FileExists(marker); }), 77);
  ASSERT_TRUE(FileExists(marker));
  ASSERT_EQ(ReadFile(b.dir + "/USERS.BBS"), ReadFile(whole.dir + "/USERS.BBS"));
  ASSERT_EQ(ReadFile(b.dir + "/USERSPB.BBS"), ReadFile(b.orig + "/USERSPB.BBS"));

  JobRun r = RunJob(b.dir, b.t / "job.out");
  EXPECT_TRUE(r.status == 0 || r.status == 1) << r.out;
  EXPECT_TRUE(Has(LastReport(b.dir), "Pass: quillet V ended with 0")) << LastReport(b.dir);
  EXPECT_EQ(PassFilesLeft(b.dir), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(b.dir + "/USERS.BBS"), ReadFile(whole.dir + "/USERS.BBS"));
  EXPECT_EQ(ReadFile(b.dir + "/USERSPB.BBS"), ReadFile(whole.dir + "/USERSPB.BBS"));
}

class NightlyJobOfRoot : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    if (IsSkipped()) return;
    if (geteuid() != 0) GTEST_SKIP() << "needs root, whose job takes the board account's rights";
  }
};

// Started by root on a board of nobody's, the job runs as nobody: its
// reports are nobody's, and nothing outside the board is touched.
TEST_F(NightlyJobOfRoot, RunsWithTheBoardAccountsRights) {
  AccountBoard a(kMake);
  const auto outside = a.Outside();
  TempDir output;
  JobRun r = RunJob(a.board.dir, output / "job.out", {"--verbose"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, " as nobody, ")) << r.out;
  EXPECT_TRUE(Has(r.out, "  Validated 100 of 100 waiting users")) << r.out;
  const std::string reports = a.board.dir + "/nightly";
  std::vector<std::string> names = Entries(reports);
  EXPECT_EQ(names.size(), 3u);
  names.push_back(".");
  for (const std::string& name : names) {
    struct stat st {};
    ASSERT_EQ(lstat((reports + "/" + name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_uid, kBoardUid) << name;
    EXPECT_EQ(st.st_gid, kBoardGid) << name;
  }
  EXPECT_TRUE(a.VictimIntact());
  EXPECT_EQ(ChangedPaths(outside, a.Outside()), std::vector<std::string>{});
}

// Where the job cannot take the rights of one account of the system, it
// runs nothing as root: it says why and ends with 4, the board untouched.
TEST_F(NightlyJobOfRoot, RunsNothingWithoutTheBoardsAccount) {
  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> own;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"two accounts own the board",
       [](const std::string& dir) { ASSERT_EQ(chown((dir + "/USERS.BBS").c_str(), 1, 1), 0); },
       "Two accounts own the board's files"},
      {"the board's owner is no account of the system",
       [](const std::string& dir) {
         for (const auto& e : fs::directory_iterator(dir)) {
           ASSERT_EQ(lchown(e.path().c_str(), 54321, 54321), 0);
         }
         ASSERT_EQ(chown(dir.c_str(), 54321, 54321), 0);
       },
       "the board's owner 54321 is no account of this system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountBoard a(kMake);
    c.own(a.board.dir);
    TempDir output;
    JobRun r = RunJob(a.board.dir, output / "job.out");
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_TRUE(Has(r.out, c.says)) << r.out;
    EXPECT_FALSE(fs::exists(a.board.dir + "/nightly"));
    EXPECT_TRUE(UsersAsMade(a.board));
  }
}

}  // namespace
}  // namespace quillet::testing
