// bbsfile check against the real program: one board for each mistake a
// sysop setting up a board under an emulator is likely to make (and a
// correct one). For each, check names the mistake and its exit status, and
// `quillet V` on that very board (which check has left byte for byte as it
// was) ends with the code check foretold and validates the users it said.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/records.h"
#include "platform/env.h"
#include "support/command.h"
#include "support/dir_snapshot.h"
#include "support/output_lines.h"
#include "support/spawn.h"
#include "support/test_env.h"
#include "tools/check_board.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

// Runs the `check` command and the real pass as child processes on boards built in temporary
// directories, and holds what the first foretells against what the second does. The main test
// takes a fresh board per case, spoils it in one way, writes its settings, snapshots the tree,
// runs check, compares the snapshot and then lets the pass run. That order matters, because the
// pass may change the board. Further tests run both programs under another account, which needs
// root, and try the tool's usage errors and its refusal to make a board over an existing one.
class BbsfileCheck : public CommandTest {};

// The text with CR LF line ends made LF alone, as a Linux editor writes it.
std::string LfOnly(std::string text) {
  // After the CR is erased, `at` stands on the LF and the search goes on from there: "a\r\nb"
  // becomes "a\nb".
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
    text.erase(at, 1);
  }
  return text;
}

// The text with CR LF line ends made CR alone, as the DOS reader took them.
std::string CrOnly(std::string text) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
    // Erases the LF and keeps the CR, so "a\r\nb" becomes "a\rb". The search resumes at that CR,
    // so a second LF right after it would be erased too; the settings text has no such run.
    text.erase(at + 1, 1);
  }
  return text;
}

// The nanoseconds of a file time, as the marker has them.
std::string Nanoseconds(const struct timespec& t) {
  return std::to_string(static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec);
}

// One file's stamp, as the marker writes it: volume, index, size, times.
std::string StampText(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return std::to_string(static_cast<uint64_t>(st.st_dev)) + " " +
         std::to_string(static_cast<uint64_t>(st.st_ino)) + " " + std::to_string(st.st_size) + " " +
         Nanoseconds(st.st_mtim) + " " + Nanoseconds(st.st_ctim);
}

// The board as a pass leaves it when it is killed right after its commit
// record went to the disk: its new files whole under its own names, the
// live files the old ones, each with its second name, and the record
// naming them. Made by a real pass whose steps are then taken back.
void LeaveACommittedPass(DosBoard& b) {
  b.WriteIni();
  CommandResult pass = RunCommand(b.quillet, b.runDir, &b.env);
  ASSERT_EQ(pass.status, 0) << pass.out;
  std::string record =
      "A Quillet pass putting its new user files in place; the next pass\r\n"
      "finishes it. Do not delete this file by hand.\r\n";
  for (const char* stem : {"USERS", "USERSPB"}) {
    std::string base = b.pb + "/" + stem;
    fs::rename(base + ".BBS", base + ".QNW");
    fs::rename(base + ".BAK", base + ".BBS");
    fs::create_hard_link(base + ".BBS", base + ".QBK");
    record += std::string(stem) + ".BBS LINK " + StampText(base + ".BBS") + " " +
              StampText(base + ".QNW") + "\r\n";
  }
  WriteFile(b.pb + "/QUILLET.RUN", record + "COMMIT\r\n");
}

// One row of the table: how to spoil a correct board, and what both programs must then say and
// return.
struct Mistake {
  const char* name;
  // Runs before the settings are written. It may change files on disk at once, but changes to the
  // settings go through `ini`.
  std::function<void(DosBoard&)> make;
  // In the table, 0 goes with no warnings and 1 with warnings about a board on which the pass
  // still ends with 0. 2 means the pass will fail, and quilletStatus is then its nonzero code. The
  // test picks its further comparisons by this value.
  int checkStatus;
  const char* checkSays;  // a piece of check's output naming the mistake
  int quilletStatus;
  const char* quilletSays;  // a piece of the pass's console output
};

TEST_F(BbsfileCheck, NamesEachMistakeAndThePassAgrees) {
  const Mistake cases[] = {
      {"a correct board", [](DosBoard&) {}, 0, "Warnings\n  (none)", 0, "End."},
      {"the installed program run by bare name",
       [](DosBoard& b) {
         fs::create_directories(b.t / "bin");
         fs::copy_file(QUILLET_BINARY, b.t / "bin/quillet");
         fs::remove(b.qlet + "/quillet");
         b.env[0] = "PATH=" + (b.t / "bin") + ":/usr/bin:/bin";
         b.quillet = {"quillet", "V"};
       },
       2, "no QUILLET.INI beside the program", 2, "*ZEM Fatal Error: #2: File not found"},
      // Line ends of LF alone (a Linux editor's) or CR alone read as CR LF.
      {"LF line ends on a drive-letter board", [](DosBoard& b) { b.ini = LfOnly(b.ini); }, 0,
       "Warnings\n  (none)", 0, "End."},
      {"LF line ends on a board of native paths",
       [](DosBoard& b) {
         b.ini = LfOnly(b.ini);
         b.SetUserFilesPath(b.pb);
         b.env[3] = "PROBOARD=" + b.pb;
       },
       0, "Warnings\n  (none)", 0, "End."},
      {"CR line ends", [](DosBoard& b) { b.ini = CrOnly(b.ini); }, 0, "Warnings\n  (none)", 0,
       "End."},
      {"5=NEWUSER among LF line ends",
       [](DosBoard& b) {
         b.Replace("5 = NEWUSER", "5=NEWUSER");
         b.ini = LfOnly(b.ini);
       },
       1, "[VALPATH] 5=NEWUSER: no blank before", 0, "End."},
      {"LOGLEVEL=4", [](DosBoard& b) { b.Replace("LOGLEVEL = 4", "LOGLEVEL=4"); }, 1,
       "no blank before \"=\"", 0, "End."},
      {"5=NEWUSER", [](DosBoard& b) { b.Replace("5 = NEWUSER", "5=NEWUSER"); }, 1,
       "[VALPATH] 5=NEWUSER: no blank before", 0, "End."},
      {"a tab before =", [](DosBoard& b) { b.Replace("LOGLEVEL = 4", "LOGLEVEL\t= 4"); }, 1,
       "a tab", 0, "End."},
      {"a LOGLEVEL that reads as 0",
       [](DosBoard& b) { b.Replace("LOGLEVEL = 4", "LOGLEVEL = 4 ; file openings"); }, 1,
       "reads as 0", 0, "End."},
      {"5 = newuser", [](DosBoard& b) { b.Replace("5 = NEWUSER", "5 = newuser"); }, 1,
       "is in lower case", 0, "Template newuser not found!"},
      {"no such template", [](DosBoard& b) { b.Replace("5 = NEWUSER", "5 = NEWUSERS"); }, 1,
       "no such template", 0, "Template NEWUSERS not found!"},
      {"a template with 0 expire days", [](DosBoard& b) { b.SetExpireDays(0, 0); }, 1,
       "0 expire days", 0, "End."},
      {"waiting users whose level has no VALPATH entry",
       [](DosBoard& b) { b.Replace("15 = REGULAR\r\n", ""); }, 1, "which has no VALPATH entry", 0,
       "End."},
      // The path layer cannot resolve the user directory: the pass ends where
      // it meets it, not at the look for two spellings.
      {"a wrong drive letter", [](DosBoard& b) { b.SetUserFilesPath("D:\\PB\\"); }, 2,
       "drive D: which [DRIVES]", 3, "Last LOG-message was: Opening to read: USERS.BAK"},
      {"a drive mapped to the wrong directory",
       [](DosBoard& b) { b.Replace("C = " + b.c, "C = " + (b.t / "d")); }, 2,
       "d, which is not there, so no path on C: is found", 1,
       "Fatal Error: #1: Invalid function number"},
      {"PROBOARD forgotten", [](DosBoard& b) { b.env.pop_back(); }, 2, "PROBOARD is not set", 2,
       "Fatal Error: #2: File not found"},
      {"started from the wrong directory",
       [](DosBoard& b) {
         b.runDir = b.pb;
         b.quillet = {b.qlet + "/quillet", "V"};
         b.checkArgs = {"check", b.pb, "--program", b.qlet + "/quillet"};
       },
       2, "beside the program, is read only at start: start the pass from ", 2,
       "Last LOG-message was: Opening to read: QUILLET.INI"},
      {"the user files at C:\\ with C: mapped to the parent directory, no LOGPATH",
       [](DosBoard& b) {
         b.SetUserFilesPath("C:\\");
         b.Replace("LOGPATH = C:\\QLET\\LOGS\\QUILLET.LOG\r\n", "");
       },
       2, "neither USERS.BBS nor USERS.BAK is in the user-files directory C:\\", 2,
       "Fatal Error: #2: File not found"},
      {"a user-files directory that is not there",
       [](DosBoard& b) { b.SetUserFilesPath("C:\\PB\\USERS\\"); }, 2,
       "the user-files directory C:\\PB\\USERS\\", 3, "Fatal Error: #3: Path not found"},
      {"TEMPLATE.PB missing", [](DosBoard& b) { fs::remove(b.pb + "/TEMPLATE.PB"); }, 2,
       "TEMPLATE.PB cannot be read", 2, "Last LOG-message was: Opening to read: QUILLET.INI"},
      {"LOGPATH in a directory that does not exist",
       [](DosBoard& b) { fs::remove(b.qlet + "/LOGS"); }, 2, "the directory of LOGPATH", 1,
       "Fatal Error: #1: Invalid function number"},
      {"a user-files path longer than its field",
       [](DosBoard& b) { b.SetUserFilesPath("C:\\PB\\" + std::string(70, 'U') + "\\"); }, 2,
       "fills its 61-byte field", 3, "Fatal Error: #3: Path not found"},
      {"two spellings of a user file",
       [](DosBoard& b) { fs::copy_file(b.pb + "/USERS.BBS", b.pb + "/users.bbs"); }, 2,
       "USERS.BBS exists as USERS.BBS and users.bbs", 5, "Fatal Error: #5: File access denied"},
      // What an unfinished pass left is the next pass's to finish or clear,
      // no mistake of the sysop's: a line each, no warning.
      {"the marker of an unfinished pass of the previous version",
       [](DosBoard& b) {
         fs::copy_file(b.pb + "/USERS.BBS", b.pb + "/USERS.BAK");
         WriteFile(b.pb + "/QUILLET.RUN", "An unfinished Quillet pass.\r\nUSERS.BAK\r\n");
       },
       0,
       "unfinished pass QUILLET.RUN is there: the next quillet V finishes or clears that pass "
       "first",
       0, "Undone: USERS.BAK is USERS.BBS again"},
      {"the new files of a pass killed while it wrote them",
       [](DosBoard& b) {
         std::string users = ReadFile(b.pb + "/USERS.BBS");
         WriteFile(b.pb + "/USERS.QNW", users.substr(0, users.size() / 2));
         WriteFile(b.pb + "/USERSPB.QNW", "");
       },
       0, "left over      USERSPB.QNW, a file of an unfinished pass: the next quillet V removes it",
       0, "Removed the new files of an unfinished pass"},
      {"a pass killed once its commit record was on the disk",
       [](DosBoard& b) { LeaveACommittedPass(b); }, 0,
       "unfinished pass QUILLET.RUN is there: the next quillet V finishes or clears that pass "
       "first",
       0, "Finished the last pass: USERSPB.BBS in place"},
      {"extended records past the users",
       [](DosBoard& b) {
         std::string exts = ReadFile(b.pb + "/USERSPB.BBS");
         WriteFile(b.pb + "/USERSPB.BBS", exts + exts.substr(0, 5 * kExtUserRecordSize));
       },
       1, "USERSPB.BBS holds 3555 bytes (5 records) past the last user of USERS.BBS", 0,
       "USERSPB.BAK: 3555 bytes past the last user, kept"},
      {"a user part record and its extended record",
       [](DosBoard& b) {
         std::string users = ReadFile(b.pb + "/USERS.BBS");
         WriteFile(b.pb + "/USERS.BBS", users.substr(0, users.size() - 500));
       },
       1, "USERSPB.BBS holds 711 bytes (1 record) past the last user", 0,
       "USERSPB.BAK: 711 bytes past the last user, kept"},
      {"a lock file linked to itself",
       [](DosBoard& b) { fs::create_symlink("QUILLET.LCK", b.pb + "/QUILLET.LCK"); }, 2,
       "QUILLET.LCK is a symbolic link, which no pass may lock", 5,
       "QUILLET.LCK is a link: delete it while no pass runs"},
      {"a directory in the lock file's place",
       [](DosBoard& b) { fs::create_directory(b.pb + "/QUILLET.LCK"); }, 2,
       "QUILLET.LCK is not a plain file", 5,
       "QUILLET.LCK is not a file: delete it while no pass runs"},
      {"USERS.BBS a link",
       [](DosBoard& b) {
         fs::rename(b.pb + "/USERS.BBS", b.c + "/USERS.BBS");
         fs::create_symlink(b.c + "/USERS.BBS", b.pb + "/USERS.BBS");
       },
       2, "USERS.BBS is a symbolic link", 5, "USERS.BBS is a link: use the file itself"},
      {"LOGPATH naming USERS.BBS",
       [](DosBoard& b) { b.Replace("C:\\QLET\\LOGS\\QUILLET.LOG", "C:\\PB\\users.bbs"); }, 2,
       "is the board's USERS.BBS", 5, "LOGPATH is the board's USERS.BBS: name another file"},
      {"USERSPB.BBS with a second hard link",
       [](DosBoard& b) { fs::create_hard_link(b.pb + "/USERSPB.BBS", b.c + "/USERSPB.OLD"); }, 1,
       "the other name keeps the records of before the pass", 0, "End."},
      {"control bytes in a drive's directory",
       [](DosBoard& b) {
         b.Replace("[VALPATH]",
                   "D = /x\x1b]0;t\x07\xc2\x9b"
                   "2J\r\n[VALPATH]");
       },
       1, "D: is mapped to /x\\x1B]0;t\\x07\\xC2\\x9B2J", 0, "End."},
      {"control bytes in a template name",
       [](DosBoard& b) { b.Replace("5 = NEWUSER", "5 = NEW\x1b[2JUSER"); }, 1, "no such template",
       0, "not found!"},
      // The settings read as the program's reader reads them.
      {"a byte-order mark", [](DosBoard& b) { b.ini = "\xEF\xBB\xBF" + b.ini; }, 0,
       "first bytes    a UTF-8 byte-order mark (EF BB BF), which is ignored", 0, "End."},
      {"a byte-order mark before LOGLEVEL=4",
       [](DosBoard& b) {
         b.ini = "\xEF\xBB\xBF" + b.ini;
         b.Replace("LOGLEVEL = 4", "LOGLEVEL=4");
       },
       1, "QUILLET.INI of the program [GENERAL] LOGLEVEL=4: no blank before", 0, "End."},
      {"a VALPATH level given twice",
       [](DosBoard& b) { b.Replace("10 = SUPPORTER", "5 = SUPPORTER\r\n10 = SUPPORTER"); }, 1,
       "[VALPATH] 5 is given twice, and the level lookup takes the first, 5 = NEWUSER", 0,
       "NEWUSER template (5 "},
      // The reader's section carries over from its read of the settings,
      // which ended in [VALPATH]: the line is the first entry for 5.
      {"a level line above the first section",
       [](DosBoard& b) { b.ini = "5 = SUPPORTER\r\n" + b.ini; }, 1,
       "5 = SUPPORTER stands above the first section, and the level lookup reads it as a "
       "[VALPATH] entry",
       0, "SUPPORTER template (5 "},
      {"LOGLEVEL above the first section",
       [](DosBoard& b) { b.Replace("[GENERAL]\r\nLOGLEVEL = 4\r\n", "LOGLEVEL = 4\r\n"); }, 1,
       "LOGLEVEL = 4 stands above the first section, so the settings reader passes it over", 0,
       "End."},
      {"LOGLEVEL given twice",
       [](DosBoard& b) { b.Replace("LOGLEVEL = 4\r\n", "LOGLEVEL = 4\r\nLOGLEVEL = 2\r\n"); }, 1,
       "[GENERAL] LOGLEVEL is given 2 times, and the settings reader takes the last, LOGLEVEL = 2",
       0, "End."},
      {"LOGPATH a directory",
       [](DosBoard& b) { fs::create_directory(b.qlet + "/LOGS/QUILLET.LOG"); }, 2,
       "LOGPATH C:\\QLET\\LOGS\\QUILLET.LOG is a directory, so every run ends with code 1: name a "
       "file",
       1, "Cannot open C:\\QLET\\LOGS\\QUILLET.LOG: a directory"},
      // The part of the path that is there is shown as the disk spells it.
      {"a user-files directory missing below one spelt in lower case",
       [](DosBoard& b) {
         fs::rename(b.pb, b.c + "/pb");
         b.pb = b.c + "/pb";
         b.SetUserFilesPath("C:\\PB\\USERS\\");
       },
       2, "/c/pb/USERS: not there (3: Path not found)", 3, "Fatal Error: #3: Path not found"},
  };
  for (const Mistake& m : cases) {
    SCOPED_TRACE(m.name);
    DosBoard b;
    m.make(b);
    b.WriteIni();
    std::map<std::string, std::string> before = Snapshot(b.t.path(), kEveryEntry);

    std::vector<std::string> argv = {QUILLET_BBSFILE};
    argv.insert(argv.end(), b.checkArgs.begin(), b.checkArgs.end());
    CommandResult check = RunCommand(argv, b.runDir, &b.env);
    EXPECT_EQ(check.status, m.checkStatus) << check.out << check.err;
    EXPECT_NE(check.out.find(m.checkSays), std::string::npos) << check.out;
    EXPECT_EQ(Snapshot(b.t.path(), kEveryEntry), before) << "check changed the board";
    // No byte of the board's files reaches the terminal as a control: no C0
    // byte but the line end, no DEL, no C1 control in UTF-8.
    for (size_t i = 0; i < check.out.size(); ++i) {
      auto ch = static_cast<unsigned char>(check.out[i]);
      auto next = i + 1 < check.out.size() ? static_cast<unsigned char>(check.out[i + 1]) : 0;
      bool control = (ch < 0x20 && ch != '\n') || ch == 0x7F || (ch == 0xC2 && next < 0xA0);
      ASSERT_FALSE(control) << "byte " << i << " of " << check.out;
    }

    CommandResult pass = RunCommand(b.quillet, b.runDir, &b.env);
    EXPECT_EQ(pass.status, m.quilletStatus) << pass.out;
    EXPECT_NE(pass.out.find(m.quilletSays), std::string::npos) << pass.out;
    // Each line gives a code once: "(3: Path not found)" twice is one cause said twice.
    for (size_t begin = 0; begin < check.out.size();) {
      size_t end = check.out.find('\n', begin);
      if (end == std::string::npos) end = check.out.size();
      std::string line = check.out.substr(begin, end - begin);
      for (size_t at = line.find(": "); at != std::string::npos; at = line.find(": ", at + 1)) {
        size_t open = line.rfind('(', at);
        if (open == std::string::npos || open + 4 < at) continue;
        std::string code = line.substr(open, line.find(')', at) - open + 1);
        EXPECT_EQ(Count(line, code), 1u) << line;
      }
      begin = end + 1;
    }
    if (m.checkStatus == 2) {
      // The pass's own line before its report, where check quotes one.
      const std::string withLine = ", with its line\n";
      if (size_t at = check.out.find(withLine); at != std::string::npos) {
        std::string quoted = check.out.substr(at + withLine.size());
        quoted = quoted.substr(0, quoted.find('\n'));
        quoted = quoted.substr(quoted.find_first_not_of(' '));
        EXPECT_NE(pass.out.find(quoted), std::string::npos) << quoted << "\n" << pass.out;
      }
      // The verdict names the warning that explains the failure.
      std::string why = LineWith(check.out, "why: ");
      ASSERT_FALSE(why.empty()) << check.out;
      EXPECT_EQ(Count(check.out, why.substr(5)), 2u) << why << "\n" << check.out;
      // check quotes the report the pass gives.
      std::string code = LineWith(check.out, "would fail with code ");
      code = code.substr(code.find("code ") + 5);
      EXPECT_EQ(std::stoi(code), pass.status) << check.out;
      std::string first = LineWith(check.out, " Fatal Error: #");
      std::string second = LineWith(check.out, " Last LOG-message was: ");
      ASSERT_FALSE(first.empty() || second.empty()) << check.out;
      EXPECT_NE(pass.out.find(first), std::string::npos) << first << pass.out;
      EXPECT_NE(pass.out.find(second), std::string::npos) << second << pass.out;
    } else {
      long said = NumberBefore(check.out, " validated\n");
      EXPECT_EQ(said, static_cast<long>(Count(pass.out, " template ("))) << pass.out;
    }
  }
}

// Root's run left a file the board's account may not open: check, run by
// that account, names it, and the pass of that account fails as it says.
TEST_F(BbsfileCheck, NamesAMarkerOrLogThisAccountMayNotOpen) {
  // Changing owners and starting a child under another account both need root, so the test is
  // skipped for anyone else.
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  const uid_t owner = 65534;
  const gid_t group = 65534;
  struct Case {
    const char* name;
    const char* rootsFile;  // under c/, root's at mode 0600
    const char* checkSays;
    int quilletStatus;
  };
  const Case cases[] = {
      {"the log", "QLET/LOGS/QUILLET.LOG",
       "the log file C:\\QLET\\LOGS\\QUILLET.LOG cannot be opened by this account", 1},
      {"the marker", "PB/QUILLET.RUN", "QUILLET.RUN cannot be opened by this account", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosBoard b;
    b.WriteIni();
    // The other account must be able to get through the top directory to reach anything below it.
    fs::permissions(b.t.path(), fs::perms::all);
    // The programs themselves where that account reaches them.
    const std::string bbsfile = b.t / "bbsfile";
    fs::copy_file(QUILLET_BBSFILE, bbsfile);
    // The link leads to a place the other account may have no access to, so a real copy takes its
    // place. The link has to go first, because copy_file fails on a name that exists.
    fs::remove(b.qlet + "/quillet");
    fs::copy_file(QUILLET_BINARY, b.qlet + "/quillet");
    if (std::string(c.name) == "the marker") {
      fs::copy_file(b.pb + "/USERS.BBS", b.pb + "/USERS.BAK");
      WriteFile(b.pb + "/QUILLET.RUN", "An unfinished Quillet pass.\r\nUSERS.BAK\r\n");
    } else {
      // Nothing has made a log yet; an empty one is enough to be the file that the account may not
      // open.
      WriteFile(b.qlet + "/LOGS/QUILLET.LOG", "");
    }
    for (const auto& e : fs::recursive_directory_iterator(b.c)) {
      // lchown changes a link itself and not the file it leads to. The iterator leaves out c,
      // which is why that directory is handed over separately after the loop.
      ASSERT_EQ(lchown(e.path().c_str(), owner, group), 0) << e.path();
    }
    ASSERT_EQ(chown(b.c.c_str(), owner, group), 0);
    std::string theirs = b.c + "/" + c.rootsFile;
    // Must follow the loop, which would otherwise give this file to the account too. Mode 0600
    // then shuts out everyone but root.
    ASSERT_EQ(chown(theirs.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 0600), 0);

    SpawnSpec check;
    check.argv = {bbsfile, "check"};
    check.cwd = b.runDir;
    check.environment = b.env;
    check.output = b.t / "check.out";
    check.uid = static_cast<int>(owner);
    check.gid = static_cast<int>(group);
    EXPECT_EQ(WaitFor(Spawn(check)), 2);
    std::string said = ReadFile(b.t / "check.out");
    EXPECT_NE(said.find(c.checkSays), std::string::npos) << said;
    EXPECT_NE(said.find("would fail with code " + std::to_string(c.quilletStatus)),
              std::string::npos)
        << said;

    // Copies the directory, environment and account of the check run, so the pass differs in
    // program and output file alone and its status can be held against the code check foretold.
    SpawnSpec pass = check;
    pass.argv = {b.qlet + "/quillet", "V"};
    pass.output = b.t / "pass.out";
    EXPECT_EQ(WaitFor(Spawn(pass)), c.quilletStatus) << ReadFile(b.t / "pass.out");
  }
}

// A pass that holds the lock now would stop the one check foresees: check
// says so, and leaves the lock to its holder; once it is let go, the same
// board passes.
TEST_F(BbsfileCheck, APassHoldingTheLockNowIsForetold) {
  DosBoard b;
  b.WriteIni();
  auto env = NewSystemEnv("test");
  std::unique_ptr<File> lock;
  ASSERT_EQ(env->Open(b.pb + "/QUILLET.LCK", OpenMode::kLock, &lock), kOk);
  ASSERT_EQ(lock->Lock(), kOk);
  std::vector<std::string> argv = {QUILLET_BBSFILE};
  argv.insert(argv.end(), b.checkArgs.begin(), b.checkArgs.end());
  CommandResult held = RunCommand(argv, b.runDir, &b.env);
  EXPECT_EQ(held.status, 2) << held.out << held.err;
  EXPECT_NE(held.out.find("would fail with code 5 while taking the lock of the user files, with "
                          "its line\n    QLET Another pass is running on this user base"),
            std::string::npos)
      << held.out;
  EXPECT_NE(held.out.find("why: another pass is running on this user base"), std::string::npos)
      << held.out;
  // The holder still holds it: a second lock of this process's is refused
  // by no other, so look from another process, the program itself.
  CommandResult pass = RunCommand(b.quillet, b.runDir, &b.env);
  EXPECT_EQ(pass.status, 5) << pass.out;
  ASSERT_EQ(lock->Close(), kOk);
  CommandResult freed = RunCommand(argv, b.runDir, &b.env);
  EXPECT_EQ(freed.status, 0) << freed.out << freed.err;
}

TEST_F(BbsfileCheck, UsageErrorsEndWithThree) {
  TempDir t;
  // Gives the cases a directory that exists but holds no board.
  WriteFile(t / "empty/.keep", "");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"check", t / "empty", t / "empty"}, "at most one directory"},
      {{"check", t / "none"}, "no directory"},
      {{"check", t / "empty", "--program", t / "none/quillet"}, "no program at"},
      {{"check", t / "empty"}, "give the program with --program"},
      {{"check", t / "empty", "--program"}, "needs a value"},
  };
  // A PATH with no quillet in it, so the last but one finds no program.
  const std::vector<std::string> env = {"PATH=/nonexistent", "TERM=dumb"};
  for (const Case& c : cases) {
    std::vector<std::string> argv = {QUILLET_BBSFILE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Usage errors are looked for on the error stream and end with 3, which keeps them apart from
    // the 0, 1 and 2 that stand for findings about a board.
    CommandResult r = RunCommand(argv, "", &env);
    EXPECT_EQ(r.status, 3) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST_F(BbsfileCheck, MakeRefusesABoardUnlessForced) {
  TempDir t;
  const std::string dir = t / "pb";
  std::vector<std::string> make = {QUILLET_BBSFILE, "make", dir, "--users", "5", "--seed", "1"};
  ASSERT_EQ(RunCommand(make).status, 0);
  for (const char* name :
       {"USERS.BBS", "users.bbs", "UsersPB.Bbs", "CONFIG.PRO", "template.pb", "QUILLET.INI"}) {
    SCOPED_TRACE(name);
    TempDir u;
    const std::string other = u / "pb";
    WriteFile(other + "/" + name, "the sysop's own");
    std::vector<std::string> argv = make;
    argv[2] = other;
    std::map<std::string, std::string> before = Snapshot(u.path(), kEveryEntry);
    CommandResult refused = RunCommand(argv);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("holds a board already (" + std::string(name) + ")"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(Snapshot(u.path(), kEveryEntry), before);
    argv.push_back("--force");
    CommandResult forced = RunCommand(argv);
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ReadFile(other + "/CONFIG.PRO").size(), kConfigRecordSize);
  }
}

// An account that may read and write every user file but may not make
// names in the user directory (the board's account is another): the pass
// fails with 5 at its first rename, and check says so beforehand.
TEST_F(BbsfileCheck, AUserDirectoryTheAccountMayNotWriteFailsThePassAndCheckSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run both as another account";
  DosBoard b;
  b.WriteIni();
  ASSERT_EQ(chmod(b.t.path().c_str(), 0755), 0);
  // Every file is opened for writing, as DOS did: the account may write them all.
  for (const fs::directory_entry& e : fs::directory_iterator(b.pb)) {
    ASSERT_EQ(chmod(e.path().c_str(), 0666), 0);
  }
  ASSERT_EQ(chmod((b.qlet + "/LOGS").c_str(), 0777), 0);
  auto run = [&](const std::vector<std::string>& argv, const std::string& out) {
    SpawnSpec s;
    s.argv = argv;
    s.cwd = b.runDir;
    s.environment = b.env;
    s.output = b.t / out;
    s.uid = 65534;
    s.gid = 65534;
    return WaitFor(Spawn(s));
  };
  std::map<std::string, std::string> before = Snapshot(b.pb, kEveryEntry);
  EXPECT_EQ(run({QUILLET_BBSFILE, "check"}, "check.out"), 2);
  std::string check = ReadFile(b.t / "check.out");
  EXPECT_NE(check.find("the account may not write to the user-files directory"), std::string::npos)
      << check;
  EXPECT_NE(check.find("would fail with code 5"), std::string::npos) << check;
  EXPECT_EQ(run(b.quillet, "pass.out"), 5);
  std::string pass = ReadFile(b.t / "pass.out");
  EXPECT_NE(pass.find("Fatal Error: #5: File access denied"), std::string::npos) << pass;
  EXPECT_EQ(Snapshot(b.pb, kEveryEntry), before);
}

}  // namespace
}  // namespace quillet::testing
