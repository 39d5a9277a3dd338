// What the README and the manual pages tell a new sysop to type, typed as a
// sysop does and run on the real programs.
//
// Their example QUILLET.INI, pasted through a shell heredoc, so with line
// feeds alone, must validate the board's waiting users, and leave byte for
// byte the files, log and console output that the same file with DOS line
// ends (CR LF) gives. The README's crontab line must run the nightly job
// quietly on a board set up well, report a warning and still run the pass,
// and take the warning the README's nightly.accept example accepts as
// accepted.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/man_page.h"
#include "support/board.h"
#include "support/command.h"
#include "support/journal_effect.h"
#include "support/test_env.h"
#include "support/text_shape.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

class Readme : public CommandTest {};

std::string Source(const std::string& name) {
  return ReadFile(std::string(QUILLET_SOURCE_DIR) + "/" + name);
}

// The README's quick start, up to the next section.
std::string QuickStart() {
  const std::string readme = Source("README.md");
  size_t start = readme.find("## Quick start");
  if (start == std::string::npos) return "";
  return readme.substr(start, readme.find("\n## ", start + 1) - start);
}

// The first ```ini block of the README's quick start.
std::string ReadmeIni() {
  const std::string quick = QuickStart();
  size_t begin = quick.find("```ini\n");
  if (begin == std::string::npos) return "";
  begin += 7;
  return quick.substr(begin, quick.find("```", begin) - begin);
}

// The lines of the first .nf block after `heading` in a manual page, as
// man shows them.
std::string PageExample(const std::string& page, const std::string& heading) {
  const std::string source = Source("doc/" + page);
  size_t at = source.find(heading);
  if (at == std::string::npos) return "";
  size_t begin = source.find(".nf\n", at);
  size_t end = source.find(".fi\n", begin);
  if (begin == std::string::npos || end == std::string::npos) return "";
  std::string text;
  std::istringstream in(source.substr(begin + 4, end - begin - 4));
  for (std::string line; std::getline(in, line);) text += RoffText(line) + "\n";
  return text;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What a pass leaves: its exit code, its console and every file of the
// board (the log too), the clocks of the log lines set to one time, and
// the journal as what it holds in effect, without its entries' times.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::map<std::string, std::string> files;
  bool operator==(const Outcome&) const = default;
};

// Makes the board in `dir` (the same bytes every time), lets `writeIni`
// put its QUILLET.INI there, and runs `quillet V` as the README's set-up
// has it.
Outcome PassWith(const TempDir& t, const std::function<void(const std::string&)>& writeIni) {
  const std::string dir = t / "pb";
  fs::remove_all(dir);
  CommandResult made = RunCommand({QUILLET_BBSFILE, "make", dir, "--users", "300", "--seed", "23",
                                   "--eligible", "0.4", "--valpath", "4"});
  EXPECT_EQ(made.status, 0) << made.err;
  fs::remove(dir + "/QUILLET.INI");
  fs::create_directories(dir + "/LOGS");
  fs::create_symlink(QUILLET_BINARY, dir + "/quillet");
  writeIni(dir);
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TERM=dumb",
                                        "PROBOARD=" + dir};
  CommandResult r = RunCommand({"./quillet", "V"}, dir, &env);
  Outcome o{r.status, FixClock(r.out), r.err, {}};
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.is_symlink() || e.path().filename() == "QUILLET.INI") continue;
    const std::string bytes = ReadFile(e.path().string());
    o.files[e.path().lexically_relative(dir).string()] =
        e.path().filename() == "QUILLET.JNL" ? JournalEffect(bytes) : FixClock(bytes);
  }
  return o;
}

std::chrono::sys_days TodayUtc() {
  return std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
}

// The directory part of the LOGPATH line of `ini`, relative to the board.
std::string LogDirOf(const std::string& ini, const std::string& board) {
  size_t at = ini.find("LOGPATH = ");
  if (at == std::string::npos) return "";
  std::string path = ini.substr(at + 10, ini.find('\n', at) - at - 10);
  return fs::path(path).lexically_relative(board).parent_path().string();
}

TEST_F(Readme, QuilletIniPastedThroughAHeredocValidatesAsDosTextDoes) {
  struct Example {
    const char* where;
    std::string ini;
  };
  const Example examples[] = {
      {"the README's quick start", ReadmeIni()},
      {"quillet(1), SETTINGS", PageExample("quillet.1", ".SH SETTINGS")},
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(e.where);
    TempDir t;
    const std::string dir = t / "pb";
    fs::create_directories(t / "c");
    std::string ini = e.ini;
    ASSERT_NE(ini.find("[VALPATH]\n"), std::string::npos) << ini;
    ini = Replaced(Replaced(ini, "/srv/bbs/pb", dir), "/srv/bbs/c", t / "c");
    const std::string logDir = LogDirOf(ini, dir);
    const std::string log = (logDir.empty() ? "" : logDir + "/") + "QUILLET.LOG";
    const std::chrono::sys_days day = TodayUtc();

    auto typedIni = [&](const std::string& at) {
      fs::create_directories(at + "/" + logDir);
      CommandResult pasted =
          RunCommand({"/bin/sh", "-c", "cat >QUILLET.INI <<'EOF'\n" + ini + "EOF\n"}, at);
      ASSERT_EQ(pasted.status, 0) << pasted.err;
      ASSERT_EQ(ReadFile(at + "/QUILLET.INI"), ini);  // line feeds alone
    };
    Outcome typed = PassWith(t, typedIni);
    ASSERT_EQ(typed.status, 0) << typed.out << typed.err;
    // Levels 5, 10 and 20 have entries (NEWUSER, SUPPORTER), 15 none.
    size_t validated = 0;
    for (size_t at = typed.out.find(" template ("); at != std::string::npos;
         at = typed.out.find(" template (", at + 1)) {
      ++validated;
    }
    EXPECT_GT(validated, 60u) << typed.out;
    EXPECT_NE(typed.out.find("NEWUSER template (5 "), std::string::npos) << typed.out;
    EXPECT_NE(typed.out.find("SUPPORTER template (20 "), std::string::npos) << typed.out;
    CommandResult diff = RunCommand({QUILLET_BBSFILE, "diff", "--backup", dir, "--summary"});
    EXPECT_NE(diff.out.find("users with differences: " + std::to_string(validated) + "\n"),
              std::string::npos)
        << diff.out;
    ASSERT_TRUE(typed.files.count(log)) << log;
    EXPECT_NE(typed.files[log].find("Validated "), std::string::npos);
    EXPECT_NE(typed.files["QUILLET.JNL"], "") << "no pass in effect in the journal";

    Outcome dos = PassWith(t, [&](const std::string& at) {
      fs::create_directories(at + "/" + logDir);
      WriteFile(at + "/QUILLET.INI", Replaced(ini, "\n", "\r\n"));
    });
    if (TodayUtc() != day) GTEST_SKIP() << "midnight fell between the two passes";
    EXPECT_EQ(dos.status, typed.status);
    EXPECT_EQ(dos.out, typed.out);
    EXPECT_EQ(dos.err, typed.err);
    EXPECT_EQ(dos.files, typed.files);
  }
}

// The command of the README's crontab line for the nightly job, for the
// board in `dir`, run by the job the build made with the build's bbsfile.
std::string ReadmeCronCommand(const std::string& dir) {
  const std::string quick = QuickStart();
  size_t at = quick.find("\n    30 3 * * * ");
  if (at == std::string::npos) return "";
  at += 5;
  std::string line = quick.substr(at, quick.find('\n', at) - at);
  std::vector<std::string> words = Words(line);
  if (words.size() < 6) return "";
  std::string command;
  for (size_t i = 5; i < words.size(); ++i) command += (i > 5 ? " " : "") + words[i];
  const std::string job = std::string(QUILLET_BINARY_DIR) + "/tools/nightly/nightly";
  return Replaced(Replaced(command, "/usr/lib/quillet/nightly",
                           job + " --bbsfile " + std::string(QUILLET_BBSFILE)),
                  "/srv/bbs/pb", dir);
}

// The lines of the README's nightly.accept example (the indented block
// after the file's name).
std::string ReadmeAccept() {
  const std::string quick = QuickStart();
  size_t at = quick.find("`BOARD/nightly.accept`:\n\n");
  if (at == std::string::npos) return "";
  std::string text;
  std::istringstream in(quick.substr(quick.find("\n\n", at) + 2));
  for (std::string line; std::getline(in, line) && line.rfind("    ", 0) == 0;) {
    text += line.substr(4) + "\n";
  }
  return text;
}

TEST_F(Readme, CronLineRunsTheNightlyJobAndTheAcceptedWarningCountsNot) {
  if (!fs::exists(std::string(QUILLET_BINARY_DIR) + "/tools/nightly/nightly")) {
    GTEST_SKIP() << "no nightly job built";
  }
  struct Case {
    const char* what;
    bool unmappedLevel;  // waiting users at level 15, whose entry is taken out
    std::string accept;  // nightly.accept; none when empty
    int status;
    bool printed;  // cron mails what the job prints
  };
  const Case cases[] = {
      {"a board set up well", false, "", 0, false},
      {"a warning", true, "", 1, true},
      {"the warning accepted as the README has it", true, ReadmeAccept(), 0, false},
      {"the warning accepted as quillet-nightly(8) has it", true,
       PageExample("quillet-nightly.8", ".SH ACCEPTING A WARNING"), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MadeBoard b({"--users", "60", "--seed", "4", "--valpath", "3"});
    if (c.unmappedLevel) {
      std::string ini = ReadFile(b.dir + "/QUILLET.INI");
      ASSERT_NE(ini.find("15 = "), std::string::npos) << ini;
      ini.erase(ini.find("15 = "), ini.find('\n', ini.find("15 = ")) + 1 - ini.find("15 = "));
      WriteFile(b.dir + "/QUILLET.INI", ini);
    }
    if (!c.accept.empty()) {
      ASSERT_NE(c.accept.find("level 15"), std::string::npos) << c.accept;
      WriteFile(b.dir + "/nightly.accept", c.accept);
    }
    const std::string command = ReadmeCronCommand(b.dir);
    ASSERT_NE(command.find(b.dir), std::string::npos) << command;
    // Cron's own environment: its PATH, no PROBOARD, the crontab's home.
    const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TZ=UTC", "SHELL=/bin/sh",
                                          "HOME=" + b.t.path()};
    CommandResult r = RunCommand({"/bin/sh", "-c", command}, b.t.path(), &env);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(!(r.out + r.err).empty(), c.printed) << r.out << r.err;
    EXPECT_TRUE(FileExists(b.dir + "/USERS.BAK"));  // the pass ran each time
    std::string report;
    for (const auto& e : fs::directory_iterator(b.dir + "/nightly")) {
      const std::string name = e.path().filename().string();
      if (name.find(".check.") == std::string::npos && name.find(".pass.") == std::string::npos) {
        report = ReadFile(e.path().string());
      }
    }
    EXPECT_NE(report.find("Validated "), std::string::npos) << report;
    if (c.unmappedLevel) {
      EXPECT_NE(report.find("at level 15"), std::string::npos) << report;
      EXPECT_EQ(report.find("accepted: ") != std::string::npos, !c.accept.empty()) << report;
    }
  }
}

}  // namespace
}  // namespace quillet::testing
