// The lines of bbsfile check, word for word: for each fault of a board the
// whole list of warnings, so that a cause is told once, in one sentence,
// with the fix that fits it, and no other warning comes with it.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/test_env.h"
#include "tools/check_board.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

class BbsfileCheckLines : public CommandTest {};

// `text` with every "{c}" made `c`.
std::string With(std::string text, const std::string& c) {
  for (size_t at = text.find("{c}"); at != std::string::npos; at = text.find("{c}", at)) {
    text.replace(at, 3, c);
  }
  return text;
}

// The lines between "Warnings" and "Verdict", without their indent.
std::vector<std::string> Warnings(const std::string& out) {
  std::vector<std::string> lines;
  // Both headings are matched with their line breaks, so the same word inside a sentence is not
  // taken for a heading.
  size_t begin = out.find("\nWarnings\n");
  size_t end = out.find("\nVerdict\n");
  // Output without either heading gives an empty list, the same result as a section that says
  // "(none)".
  if (begin == std::string::npos || end == std::string::npos) return lines;
  // 10 is the length of "\nWarnings\n": eight letters and two line breaks. The part ends before
  // the line break that stands in front of "Verdict".
  std::string part = out.substr(begin + 10, end - begin - 10);
  for (size_t at = 0; at < part.size();) {
    size_t next = part.find('\n', at);
    // The last line may have no line break left, as the cut above excludes the one before the
    // heading. It then runs to the end of the part, and `at` moves past the size, which ends the
    // loop.
    if (next == std::string::npos) next = part.size();
    std::string line = part.substr(at, next - at);
    // Empty lines are dropped. A line of blanks alone must not occur: find_first_not_of would give
    // npos, and substr throws on that.
    if (!line.empty()) lines.push_back(line.substr(line.find_first_not_of(' ')));
    at = next + 1;
  }
  // "(none)" is taken as no warnings only when it is the sole line; next to others it stays in the
  // list and fails the comparison.
  if (lines.size() == 1 && lines[0] == "(none)") lines.clear();
  return lines;
}

// The line of the verdict that quotes the pass's own line, or "".
std::string QuotedLine(const std::string& out) {
  const std::string piece = ", with its line\n";
  size_t at = out.find(piece);
  // The empty result lets a case state that the verdict quotes no line at all, as the row for the
  // board's directory does further down.
  if (at == std::string::npos) return "";
  std::string line = out.substr(at + piece.size());
  // Only the first line after the phrase is kept; if no line break follows, find gives npos and
  // substr keeps all of the rest.
  line = line.substr(0, line.find('\n'));
  return line.substr(line.find_first_not_of(' '));
}

// One row of the table. `make` changes the board before its QUILLET.INI is written, and `status`
// is the exit status of check: in these rows 0 goes with no warning, 1 with a warning about lines
// in QUILLET.INI, 2 with a directory, drive or log path that cannot be used. A row that leaves
// `line` out gets no search for an extra line.
struct Fault {
  const char* name;
  std::function<void(DosBoard&)> make;
  int status;
  std::vector<std::string> warnings;  // "{c}" stands for the drive's directory
  const char* line = "";              // a line check shows, where it matters
};

TEST_F(BbsfileCheckLines, EachFaultHasItsOneWarning) {
  const Fault faults[] = {
      {"a user-files directory that is not there",
       [](DosBoard& b) { b.SetUserFilesPath("C:\\PB\\USERS\\"); },
       2,
       {"the user-files directory C:\\PB\\USERS\\ -> {c}/PB/USERS that CONFIG.PRO names is not "
        "there, so the pass ends with code 3: make CONFIG.PRO's user-files path (and the "
        "[DRIVES] entry of its drive) name the directory that holds USERS.BBS"},
       "directory      C:\\PB\\USERS\\ -> {c}/PB/USERS: not there (3: Path not found)"},
      // The path shown in the spelling the letter-case lookup finds.
      {"a user-files directory missing below one spelt in lower case",
       [](DosBoard& b) {
         // b.pb has to follow the rename, or a path built from it would lead to the old name. The
         // expected text shows both halves of the lookup: "pb" is there and appears as it is spelt
         // on disk, while "USERS" is missing and keeps the spelling of CONFIG.PRO.
         fs::rename(b.pb, b.c + "/pb");
         b.pb = b.c + "/pb";
         b.SetUserFilesPath("C:\\PB\\USERS\\");
       },
       2,
       {"the user-files directory C:\\PB\\USERS\\ -> {c}/pb/USERS that CONFIG.PRO names is not "
        "there, so the pass ends with code 3: make CONFIG.PRO's user-files path (and the "
        "[DRIVES] entry of its drive) name the directory that holds USERS.BBS"}},
      {"a system directory that is not there",
       [](DosBoard& b) { b.env[3] = "PROBOARD=C:\\PBX"; },
       2,
       {"the system directory C:\\PBX\\ -> {c}/PBX that PROBOARD names is not there, so the pass "
        "ends with code 3: set PROBOARD to the directory that holds CONFIG.PRO"}},
      // Every path on the drive fails; the drive's entry is the one cause.
      {"a drive mapped to a directory that is not there",
       [](DosBoard& b) { b.Replace("C = " + b.c, "C = " + b.c + "x"); },
       2,
       {"drive C: is mapped to {c}x, which is not there, so no path on C: is found (3: Path not "
        "found): correct C = {c}x in [DRIVES] of the program's QUILLET.INI to name the "
        "directory that stands for C:"}},
      {"a drive mapped to a file",
       [](DosBoard& b) {
         // The row above maps the drive to this same name with nothing there. Here a plain file
         // stands at it, so only the reason in the warning changes, from "not there" to "not a
         // directory".
         WriteFile(b.c + "x", "");
         b.Replace("C = " + b.c, "C = " + b.c + "x");
       },
       2,
       {"drive C: is mapped to {c}x, which is not a directory, so no path on C: is found (3: "
        "Path not found): correct C = {c}x in [DRIVES] of the program's QUILLET.INI to name the "
        "directory that stands for C:"}},
      {"the user files and the log on a drive without an entry",
       [](DosBoard& b) {
         // Two paths are moved to D: so that the row can show them joined in one warning: they
         // share one cause, and one new entry mends both.
         b.SetUserFilesPath("D:\\PB\\");
         b.Replace("LOGPATH = C:", "LOGPATH = D:");
       },
       2,
       {"the user-files path D:\\PB\\ and LOGPATH D:\\QLET\\LOGS\\QUILLET.LOG are on drive D: "
        "which [DRIVES] of the program's QUILLET.INI does not map (3: Path not found): add D = "
        "/the/native/directory"}},
      {"LOGPATH a directory",
       [](DosBoard& b) { fs::create_directory(b.qlet + "/LOGS/QUILLET.LOG"); },
       2,
       {"LOGPATH C:\\QLET\\LOGS\\QUILLET.LOG is a directory, so every run ends with code 1: name "
        "a file in LOGPATH, such as C:\\QLET\\LOGS\\QUILLET.LOG\\QUILLET.LOG"},
       "QLET Cannot open C:\\QLET\\LOGS\\QUILLET.LOG: a directory"},
      {"LOGPATH in a directory that is not there",
       [](DosBoard& b) { fs::remove(b.qlet + "/LOGS"); },
       2,
       {"the directory of LOGPATH C:\\QLET\\LOGS\\QUILLET.LOG is not there, so every run ends "
        "with code 1: make the directory, or correct LOGPATH"}},
      {"a VALPATH level given twice",
       [](DosBoard& b) { b.Replace("15 = REGULAR", "15 = REGULAR\r\n5 = SUPPORTER"); },
       1,
       {"[VALPATH] 5 is given twice, and the level lookup takes the first, 5 = NEWUSER, never 5 "
        "= SUPPORTER: delete the one you do not mean"},
       "[VALPATH] 5    SUPPORTER (passed over: an earlier entry for 5 wins)"},
      // The settings read ends in [VALPATH], and the level lookup goes on
      // in it at the top of the file.
      {"a level line above the first section",
       [](DosBoard& b) { b.ini = "5 = SUPPORTER\r\n" + b.ini; },
       1,
       {"QUILLET.INI of the current directory: 5 = SUPPORTER stands above the first section, "
        "and the level lookup reads it as a [VALPATH] entry (the reader's section carries over "
        "from its previous read), before [VALPATH] 5 = NEWUSER, which it never reaches: move it "
        "under [VALPATH], or delete it"}},
      // Here the settings read ends in [DRIVES], and a lookup that finds
      // its level ends in [VALPATH]: the line counts after some users only.
      {"a level line above the first section of a file that ends in another section",
       [](DosBoard& b) {
         // The order of the sections is what this row tests. A level 15 user looked up straight
         // after the settings read starts in [DRIVES], and the top line does not count. After a
         // level 5 user, whose lookup ended in [VALPATH], the same line is read as an entry and
         // gives REGULAR.
         b.ini =
             "15 = REGULAR\r\n[VALPATH]\r\n5 = NEWUSER\r\n10 = SUPPORTER\r\n[GENERAL]\r\n"
             "LOGLEVEL = 4\r\n[PATHS]\r\nLOGPATH = C:\\QLET\\LOGS\\QUILLET.LOG\r\n[DRIVES]\r\n"
             "C = " +
             b.c + "\r\n";
       },
       1,
       {"QUILLET.INI of the current directory: 15 = REGULAR stands above the first section, "
        "where the level lookup reads it in the section its previous read ended in, so whether "
        "it is a [VALPATH] entry depends on the user looked up before: move it under [VALPATH], "
        "or delete it"}},
      {"a level line above the only section, which is not [VALPATH]",
       [](DosBoard& b) { b.ini = "5 = NEWUSER\r\n[DRIVES]\r\nC = " + b.c + "\r\n"; },
       1,
       {"QUILLET.INI of the current directory: 5 = NEWUSER stands above the first section, where "
        "the level lookup passes it over (it reads it in the section its previous read ended "
        "in, never [VALPATH] here): move it under [VALPATH], or delete it",
        // What follows from it, each level once.
        "7 waiting users at level 5, which has no VALPATH entry: add 5 = TEMPLATE to [VALPATH], "
        "or leave them waiting",
        "7 waiting users at level 10, which has no VALPATH entry: add 10 = TEMPLATE to "
        "[VALPATH], or leave them waiting",
        "6 waiting users at level 15, which has no VALPATH entry: add 15 = TEMPLATE to "
        "[VALPATH], or leave them waiting"},
       "[VALPATH]      (no entries: nobody is validated)"},
      {"LOGLEVEL above the first section",
       [](DosBoard& b) { b.Replace("; settings of the validation run\r\n[GENERAL]\r\n", ""); },
       1,
       {"QUILLET.INI of the program: LOGLEVEL = 4 stands above the first section, so the "
        "settings reader passes it over: move it under [GENERAL]"},
       "LOGLEVEL       2"},
      {"a drive given twice",
       [](DosBoard& b) { b.Replace("C = " + b.c, "C = /nowhere\r\nC = " + b.c); },
       1,
       {"QUILLET.INI of the program [DRIVES] C is given 2 times, and the settings reader takes "
        "the last, C = {c}: delete the others"}},
      {"a byte-order mark",
       [](DosBoard& b) { b.ini = "\xEF\xBB\xBF" + b.ini; },
       0,
       {},
       "first bytes    a UTF-8 byte-order mark (EF BB BF), which is ignored"},
      {"a byte-order mark before a key line with no blank before =",
       [](DosBoard& b) {
         // The mark alone brings no warning, as the row above shows, so both the status 1 and the
         // single expected sentence come from the key line.
         b.ini = "\xEF\xBB\xBF" + b.ini;
         b.Replace("LOGLEVEL = 4", "LOGLEVEL=4");
       },
       1,
       {"QUILLET.INI of the program [GENERAL] LOGLEVEL=4: no blank before \"=\", so the key is "
        "read as LOGLEVEL=4 and matches nothing: write LOGLEVEL = 4"}},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    // A new board for each row keeps one fault from showing up in the next row's warnings.
    DosBoard b;
    f.make(b);
    // Comes after `make`, because many rows change the text of the settings, which must be
    // complete before it is written.
    b.WriteIni();
    std::vector<std::string> argv = {QUILLET_BBSFILE};
    argv.insert(argv.end(), b.checkArgs.begin(), b.checkArgs.end());
    // The environment is the board's own, so a row can change it too, as the one that sets
    // PROBOARD does.
    CommandResult check = RunCommand(argv, b.runDir, &b.env);
    EXPECT_EQ(check.status, f.status) << check.out << check.err;
    std::vector<std::string> want;
    // The board's directory is known only once the board exists, so the placeholder is filled in
    // here and not in the table.
    for (const std::string& w : f.warnings) want.push_back(With(w, b.c));
    // Whole lists are compared, so an extra warning, a missing one or a different order fails the
    // row.
    EXPECT_EQ(Warnings(check.out), want) << check.out;
    if (*f.line != '\0') {
      std::string line = With(f.line, b.c);
      // A plain search in the whole output, so `line` may be just part of a line. "LOGLEVEL
      // 2", for example, shows that the 4 above the first section was not taken.
      EXPECT_NE(check.out.find(line), std::string::npos) << line << "\n" << check.out;
    }
  }
}

// A board of nobody's, run by root: check and the pass take nobody's
// rights, and a log directory of root's is closed to them.
TEST_F(BbsfileCheckLines, ALogTheBoardsAccountCannotCreateIsForeseen) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the board to another account";
  DosBoard b;
  // The log directory gets a native path outside the C: directory, so the change of owner below
  // does not reach it.
  const std::string logs = b.t / "rootlogs";
  b.Replace("LOGPATH = C:\\QLET\\LOGS\\QUILLET.LOG", "LOGPATH = " + logs + "/q.log");
  b.WriteIni();
  // An account other than the owner needs search permission on each directory above a file, so the
  // temporary directory is opened to all.
  fs::permissions(b.t.path(), fs::perms::all);
  // copy_file fails when its target exists, so the old entry goes first; if that is a symbolic
  // link, remove takes the link and not the file it points to. The copy then belongs to the board
  // and changes owner with it.
  fs::remove(b.qlet + "/quillet");
  fs::copy_file(QUILLET_BINARY, b.qlet + "/quillet");
  for (const auto& e : fs::recursive_directory_iterator(b.c)) {
    // lchown changes a symbolic link itself and leaves its target alone, so nothing outside the
    // board changes owner.
    ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
  }
  // The iterator gives what is inside the directory but not the directory itself, which needs its
  // own call.
  ASSERT_EQ(chown(b.c.c_str(), 65534, 65534), 0);
  fs::create_directory(logs);
  // Mode 755, set outright so that the umask has no say: the board's account can enter and list
  // the directory but cannot create a file in it.
  fs::permissions(logs, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);

  CommandResult check = RunCommand({QUILLET_BBSFILE, "check"}, b.runDir, &b.env);
  EXPECT_EQ(check.status, 2) << check.out << check.err;
  EXPECT_EQ(Warnings(check.out),
            std::vector<std::string>{"the board's account may not make the log file " + logs +
                                     "/q.log in " + logs +
                                     " (access denied), so every run ends with code 1: make the "
                                     "file there beforehand with the owner and mode of USERS.BBS "
                                     "(touch, chown, chmod), or let the board's account write "
                                     "to " +
                                     logs})
      << check.out;
  EXPECT_NE(check.out.find("would fail with code 1 while opening the log file"), std::string::npos)
      << check.out;
  // The pass's line: the path cut at its front to keep the line short.
  const std::string line = QuotedLine(check.out);
  // rfind with position 0 can match only at the very start, so this tests a prefix. It also fails
  // when no line was quoted.
  EXPECT_EQ(line.rfind("QLET Cannot create ", 0), 0u) << check.out;
  EXPECT_NE(line.find("rootlogs/q.log: access denied"), std::string::npos) << check.out;

  CommandResult pass = RunCommand(b.quillet, b.runDir, &b.env);
  EXPECT_EQ(pass.status, 1) << pass.out;
  // The line that check quoted must turn up word for word in the output of the real pass.
  EXPECT_NE(pass.out.find(line), std::string::npos) << pass.out;
  // Neither check nor the failed pass may leave a file behind.
  EXPECT_TRUE(fs::is_empty(logs));
}

// A read-only bind mount of one directory of the board, as systemd's
// ProtectSystem=strict makes every directory the unit does not name in
// ReadWritePaths=; taken away again at the end of the case.
class ReadOnlyMount {
 public:
  // Takes two calls, because Linux ignores MS_RDONLY on the call that makes the bind; only the
  // remount turns it read-only. The directory is bound onto itself, so its path stays the same and
  // the rest of the board stays writable. If the first call fails, both flags stay false.
  explicit ReadOnlyMount(const std::string& dir) : dir_(dir) {
    if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
    bound_ = true;
    mounted_ = mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  ~ReadOnlyMount() {
    // Depends on bound_ and not on mounted_: when the remount fails, the bind is still in place
    // and has to be taken away.
    if (bound_) umount(dir_.c_str());
  }
  // A copy would unmount the same directory a second time.
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
  // True only when both calls succeeded; a case must ask before it relies on the directory being
  // read-only.
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool bound_ = false;
  bool mounted_ = false;
};

// Root passes over permission bits, but a read-only mount refuses its writes too. The system
// reports that with an error of its own, and the warnings must keep it apart from "access denied".
TEST_F(BbsfileCheckLines, AReadOnlyMountIsToldApartFromMissingRights) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  // `status` is the code that check foretells and the pass then ends with. Check itself exits with
  // 2 in every row.
  struct Case {
    const char* name;
    bool logThere;         // the log file exists before the mount
    const char* readOnly;  // the directory under c/ mounted read-only
    std::string warning;   // "{c}" stands for the drive's directory
    int status;            // of check and of the pass
    const char* passLine;  // the pass's own line check quotes ("" none)
  };
  // The quoted lines show how the path is cut to fit: both come to 60 characters. "create" is two
  // letters longer than "open", so its path keeps 15 characters, "OGS\QUILLET.LOG", where the
  // other keeps 17, "\LOGS\QUILLET.LOG".
  const Case cases[] = {
      {"a new log", false, "QLET/LOGS",
       "the log file C:\\QLET\\LOGS\\QUILLET.LOG would be made on a file system mounted "
       "read-only, so every run ends with code 1: where a systemd unit runs the pass, name "
       "{c}/QLET/LOGS in ReadWritePaths= in a drop-in for the unit (systemctl edit), else mount "
       "it read-write",
       1, "QLET Cannot create ...OGS\\QUILLET.LOG: read-only file system"},
      {"a log that is there", true, "QLET/LOGS",
       "the log file C:\\QLET\\LOGS\\QUILLET.LOG is on a file system mounted read-only, so every "
       "run ends with code 1: where a systemd unit runs the pass, name {c}/QLET/LOGS in "
       "ReadWritePaths= in a drop-in for the unit (systemctl edit), else mount it read-write",
       1, "QLET Cannot open ...\\LOGS\\QUILLET.LOG: read-only file system"},
      {"the board's directory", false, "PB",
       "CONFIG.PRO is on a file system mounted read-only, so the pass ends with code 5 (it opens "
       "CONFIG.PRO for reading and writing, as the board does): where a systemd unit runs the "
       "pass, name {c}/PB in ReadWritePaths= in a drop-in for the unit (systemctl edit), else "
       "mount it read-write",
       5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosBoard b;
    b.WriteIni();
    // The log and the settings are written before the mount, since nothing can be created below
    // the directory afterwards.
    if (c.logThere) WriteFile(b.qlet + "/LOGS/QUILLET.LOG", "");
    // Declared after the board and so destroyed before it: the mount is gone by the time the board
    // is taken down.
    ReadOnlyMount ro(b.c + "/" + c.readOnly);
    // The skip returns from the whole test, so the rows after this one are not run either.
    if (!ro.mounted()) GTEST_SKIP() << "cannot make a read-only mount here";
    CommandResult check = RunCommand({QUILLET_BBSFILE, "check"}, b.runDir, &b.env);
    EXPECT_EQ(check.status, 2) << check.out << check.err;
    EXPECT_EQ(Warnings(check.out), std::vector<std::string>{With(c.warning, b.c)}) << check.out;
    EXPECT_NE(check.out.find("would fail with code " + std::to_string(c.status)), std::string::npos)
        << check.out;
    // For a row with an empty passLine this demands that the verdict quotes nothing.
    EXPECT_EQ(QuotedLine(check.out), c.passLine) << check.out;
    // Runs while the mount is still in place, so the pass meets the same read-only directory that
    // check judged.
    CommandResult pass = RunCommand(b.quillet, b.runDir, &b.env);
    EXPECT_EQ(pass.status, c.status) << pass.out;
    if (*c.passLine != '\0') {
      EXPECT_NE(pass.out.find(c.passLine), std::string::npos) << pass.out;
    }
  }
}

}  // namespace
}  // namespace quillet::testing
