// What the README tells a new sysop to type, typed as a sysop does and run
// on the real program.
//
// Its example QUILLET.INI, pasted through a shell heredoc, so with line feeds
// alone, must validate the board's waiting users, and leave byte for byte
// the files, log and console output that the same file with DOS line ends
// (CR LF) gives. Its nightly script for cron must mail what bbsfile check
// finds and hold the pass back, and run the pass on a board set up well.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/made_board.h"
#include "support/command.h"
#include "support/test_env.h"
#include "support/text_shape.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

class Readme : public CommandTest {};

// The first ```ini block of the README's section on QUILLET.INI.
std::string ReadmeIni() {
  const std::string readme = ReadFile(std::string(QUILLET_SOURCE_DIR) + "/README.md");
  size_t section = readme.find("## Settings: QUILLET.INI");
  size_t begin = readme.find("```ini\n", section);
  if (section == std::string::npos || begin == std::string::npos) return "";
  begin += 7;
  return readme.substr(begin, readme.find("```", begin) - begin);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What a pass leaves: its exit code, its console and every file of the
// board (the log too), the clocks of the log lines set to one time.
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
    if (e.is_regular_file() && !e.is_symlink() && e.path().filename() != "QUILLET.INI") {
      o.files[e.path().lexically_relative(dir).string()] = FixClock(ReadFile(e.path().string()));
    }
  }
  return o;
}

std::chrono::sys_days TodayUtc() {
  return std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
}

TEST_F(Readme, QuilletIniPastedThroughAHeredocValidatesAsDosTextDoes) {
  TempDir t;
  const std::string dir = t / "pb";
  fs::create_directories(t / "c");
  std::string ini = ReadmeIni();
  ASSERT_NE(ini.find("[VALPATH]\n"), std::string::npos) << ini;
  ini = Replaced(Replaced(ini, "/srv/bbs/pb", dir), "/srv/bbs/c", t / "c");
  const std::chrono::sys_days day = TodayUtc();

  Outcome typed = PassWith(t, [&](const std::string& at) {
    CommandResult pasted =
        RunCommand({"/bin/sh", "-c", "cat >QUILLET.INI <<'EOF'\n" + ini + "EOF\n"}, at);
    ASSERT_EQ(pasted.status, 0) << pasted.err;
    ASSERT_EQ(ReadFile(at + "/QUILLET.INI"), ini);  // line feeds alone
  });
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
  ASSERT_TRUE(typed.files.count("LOGS/QUILLET.LOG"));
  EXPECT_NE(typed.files["LOGS/QUILLET.LOG"].find("Validated "), std::string::npos);

  Outcome dos = PassWith(t, [&](const std::string& at) {
    WriteFile(at + "/QUILLET.INI", Replaced(ini, "\n", "\r\n"));
  });
  if (TodayUtc() != day) GTEST_SKIP() << "midnight fell between the two passes";
  EXPECT_EQ(dos.status, typed.status);
  EXPECT_EQ(dos.out, typed.out);
  EXPECT_EQ(dos.err, typed.err);
  EXPECT_EQ(dos.files, typed.files);
}

// The README's nightly script for cron, for the board in `dir`.
std::string ReadmeNightly(const std::string& dir) {
  const std::string readme = ReadFile(std::string(QUILLET_SOURCE_DIR) + "/README.md");
  size_t begin = readme.find("  ```sh\n  #!/bin/sh\n  # The board's nightly pass.");
  if (begin == std::string::npos) return "";
  begin += 8;
  std::string script = readme.substr(begin, readme.find("  ```\n", begin) - begin);
  return Replaced(Replaced(script, "\n  ", "\n").substr(2), "/srv/bbs/pb", dir);
}

TEST_F(Readme, NightlyScriptMailsWhatCheckFindsAndHoldsThePassBack) {
  struct Case {
    const char* what;
    std::function<void(const MadeBoard&)> make;
    int status;
    const char* mailSays;  // empty: no mail
    bool passed;
  };
  const Case cases[] = {
      {"a board set up well", [](const MadeBoard&) {}, 0, "", true},
      {"a key line without a blank",
       [](const MadeBoard& b) {
         std::string ini = ReadFile(b.dir + "/QUILLET.INI");
         WriteFile(b.dir + "/QUILLET.INI", Replaced(ini, "5 = NEWUSER", "5=NEWUSER"));
       },
       1, "[VALPATH] 5=NEWUSER: no blank before", false},
      {"a pass that would fail", [](const MadeBoard& b) { fs::remove(b.dir + "/TEMPLATE.PB"); }, 2,
       "TEMPLATE.PB", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MadeBoard b({"--users", "50", "--seed", "4"});
    c.make(b);
    const std::string script = ReadmeNightly(b.dir);
    ASSERT_NE(script.find("bbsfile check"), std::string::npos) << script;
    WriteFile(b.dir + "/nightly", script);
    fs::permissions(b.dir + "/nightly", fs::perms::owner_all);
    // bbsfile, and a mail that keeps what it is given, found in PATH.
    const std::string bin = b.t / "bin";
    fs::create_directories(bin);
    fs::create_symlink(QUILLET_BBSFILE, bin + "/bbsfile");
    const std::string mails = b.t / "mails";
    WriteFile(bin + "/mail", "#!/bin/sh\necho \"mail $*\" >>" + mails + "\ncat >>" + mails + "\n");
    fs::permissions(bin + "/mail", fs::perms::owner_all);
    const std::vector<std::string> env = {"PATH=" + bin + ":/usr/bin:/bin", "TZ=UTC"};

    CommandResult r = RunCommand({b.dir + "/nightly"}, "/", &env);
    EXPECT_EQ(r.status, c.status) << r.out << r.err << ReadFile(mails);
    if (*c.mailSays == '\0') {
      EXPECT_FALSE(FileExists(mails)) << ReadFile(mails);
    } else {
      std::string mail = ReadFile(mails);
      EXPECT_NE(mail.find("mail -s Quillet: bbsfile check ended with " + std::to_string(c.status) +
                          ", no pass tonight sysop\n"),
                std::string::npos)
          << mail;
      EXPECT_NE(mail.find(c.mailSays), std::string::npos) << mail;
    }
    EXPECT_EQ(FileExists(b.dir + "/USERS.BAK"), c.passed);
    if (!c.passed) {
      EXPECT_EQ(ReadFile(b.dir + "/USERS.BBS"), ReadFile(b.orig + "/USERS.BBS"));
    }
  }
}

}  // namespace
}  // namespace quillet::testing
