// bbsfile as a sysop or a test script runs it: make, dump and diff on real
// directories.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/records.h"
#include "support/bbs_tree.h"
#include "support/board.h"
#include "support/command.h"
#include "support/crlf_lines.h"
#include "support/test_env.h"
#include "support/text_shape.h"
#include "support/tool_text.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

// Runs the bbsfile program as a separate process and checks its exit status, its two output
// streams and the files it leaves on disk. Boards come from MakeBoardIn with a fixed seed, or from
// KnownBoard, which writes records whose content the expected text spells out. The tests then read
// the files back as fixed-size records, or search the printed text for exact lines. Tests work in
// a TempDir of their own, so none depends on another's files or on the order they run in. Statuses
// seen here are 0 for success, 1 for a diff that found differences, and 2 for an error.
class BbsfileMake : public CommandTest {};
class BbsfileDump : public CommandTest {};
class BbsfileDiff : public CommandTest {};

// Puts the program's path in front of `args`, runs it, and passes both streams through ToolText,
// so that expected text can be written as UTF-8 with "\n" on either system. On Windows a line end
// without its CR turns into a visible marker, and a comparison that spans it fails.
CommandResult Bbsfile(std::vector<std::string> args) {
  args.insert(args.begin(), QUILLET_BBSFILE);
  CommandResult r = RunCommand(args);
  r.out = ToolText(r.out);
  r.err = ToolText(r.err);
  return r;
}

// The record's raw bytes, as they stand in a file. The size counts elements, so this holds for
// records whose elements are one byte wide; the explicit length keeps zero bytes in the string.
template <typename Record>
std::string RecordBytes(const Record& r) {
  return std::string(reinterpret_cast<const char*>(r.data()), r.size());
}

// Two boards share seed 42 and a third has 43: a must equal b and differ from c, which shows both
// that the output repeats and that the seed matters.
TEST_F(BbsfileMake, SameSeedSameBytesOtherSeedOtherBytes) {
  TempDir t;
  ASSERT_EQ(MakeBoardIn(t / "a", {"--users", "50", "--seed", "42"}), "");
  ASSERT_EQ(MakeBoardIn(t / "b", {"--users", "50", "--seed", "42"}), "");
  ASSERT_EQ(MakeBoardIn(t / "c", {"--users", "50", "--seed", "43"}), "");
  for (const char* f : {"USERS.BBS", "USERSPB.BBS", "TEMPLATE.PB"}) {
    EXPECT_EQ(ReadFile(t / "a/" + f), ReadFile(t / "b/" + f)) << f;
    // ReadFile gives an empty string for a missing file, so the equality above would also hold if
    // neither board had the file. This check fails when both sides are empty.
    EXPECT_NE(ReadFile(t / "a/" + f), ReadFile(t / "c/" + f)) << f;
  }
  // CONFIG.PRO differs only in the directory it names.
  auto config = [&](const std::string& dir) {
    auto rec = ReadRecords<ConfigRecord>(t / dir + "/CONFIG.PRO");
    // A gtest ASSERT returns without a value, which a lambda returning a string can't do; hence
    // the EXPECT and the explicit return before rec[0] is touched.
    EXPECT_EQ(rec.size(), 1u);
    if (rec.empty()) return std::string();
    config::SetUserFilesPath(rec[0], "");
    return RecordBytes(rec[0]);
  };
  EXPECT_EQ(config("a"), config("b"));
}

// One board to ask for and what must come out of it. The numbers serve twice: as option values for
// make and as the expected counts.
struct ShapeCase {
  const char* name;
  uint64_t users;
  // Share of the users, 0 to 1, that must be left waiting.
  double eligible;
  size_t templates;
  // Number of distinct levels expected under [VALPATH]. It may exceed the number of templates, as
  // in 5 levels over 2 templates, since several levels can name the same one.
  size_t valpath;
  // For 37 users at 0.25 the product is 9.25, so 9 must wait.
  uint64_t waiting;  // round(users * eligible)
};

// Makes a board for each case and checks its files against one another: template names and levels
// are collected first, then the INI entries are matched with those names, and last the users with
// the levels from both.
TEST_F(BbsfileMake, BoardHasTheAskedShape) {
  const ShapeCase cases[] = {
      {"empty", 0, 0.5, 3, 3, 0},
      {"quarter waiting", 37, 0.25, 2, 5, 9},
      {"all waiting", 200, 1.0, 6, 6, 200},
      {"none waiting, no templates", 200, 0.0, 0, 0, 0},
      {"more templates than known names", 10, 0.5, 8, 2, 5},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    const std::string dir = t / "bbs";
    ASSERT_EQ(MakeBoardIn(dir, {"--users", std::to_string(c.users), "--seed", "7", "--eligible",
                                std::to_string(c.eligible), "--templates",
                                std::to_string(c.templates), "--valpath", std::to_string(c.valpath),
                                "--loglevel", "4", "--logpath", "/var/log/q.log"}),
              "");

    // An exact multiple of the record size proves the count and also that no part record trails
    // the file.
    EXPECT_EQ(ReadFile(dir + "/USERSPB.BBS").size(), c.users * kExtUserRecordSize);
    EXPECT_EQ(ReadFile(dir + "/CONFIG.PRO").size(), kConfigRecordSize);
    auto users = ReadRecords<UserRecord>(dir + "/USERS.BBS");
    auto templates = ReadRecords<TemplateRecord>(dir + "/TEMPLATE.PB");
    ASSERT_EQ(ReadFile(dir + "/USERS.BBS").size(), c.users * kUserRecordSize);
    ASSERT_EQ(ReadFile(dir + "/TEMPLATE.PB").size(), c.templates * kTemplateRecordSize);

    std::set<std::string> templateNames;
    std::set<uint16_t> templateLevels;
    for (const TemplateRecord& tr : templates) {
      std::string name = tmpl::Name(tr);
      EXPECT_FALSE(name.empty());
      EXPECT_EQ(name.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << name;
      // insert().second is false for a name already in the set, so a repeated template name fails
      // here.
      EXPECT_TRUE(templateNames.insert(name).second) << "twice: " << name;
      EXPECT_GT(tmpl::ExpireDays(tr), 0) << name;
      templateLevels.insert(tmpl::Level(tr));
      // The bound is inclusive: the bytes from kSwitch165 to kSwitch170 may each hold 0, 1 or 2.
      for (size_t s = tmpl::kSwitch165; s <= tmpl::kSwitch170; ++s) EXPECT_LE(tr[s], 2) << name;
    }

    // QUILLET.INI: DOS text, the asked settings, V entries naming templates.
    std::string ini = ReadFile(dir + "/QUILLET.INI");
    EXPECT_EQ(ini.substr(ini.size() - 2), "\r\n");
    std::vector<std::string> lines = CrLfLines(ini);
    for (const std::string& l : lines) EXPECT_EQ(l.find('\n'), std::string::npos) << l;
    // Compares whole lines, so "LOGLEVEL = 4" isn't satisfied by "LOGLEVEL = 40".
    auto has = [&](const std::string& l) {
      return std::find(lines.begin(), lines.end(), l) != lines.end();
    };
    EXPECT_TRUE(has("LOGLEVEL = 4"));
    EXPECT_TRUE(has("LOGPATH = /var/log/q.log"));
    std::set<uint16_t> valpathLevels;
    auto at = std::find(lines.begin(), lines.end(), "[VALPATH]");
    ASSERT_NE(at, lines.end());
    // Reads on to the end of the file, which makes [VALPATH] the last section by requirement: a
    // blank line or another section's header has no " = " and stops the test below.
    for (++at; at != lines.end(); ++at) {
      if ((*at)[0] == ';') continue;
      size_t eq = at->find(" = ");
      ASSERT_NE(eq, std::string::npos) << *at;
      // In "10 = NEWUSER" the separator is found at 2, so the level is "10" and the name starts at
      // 5, past the three characters of " = ".
      std::string level = at->substr(0, eq), name = at->substr(eq + 3);
      // AllOf rejects an empty string, so std::stoi below gets at least one digit and nothing but
      // digits. It has to be an ASSERT, as stoi throws on text it can't read.
      ASSERT_TRUE(AllOf(level, kDigits) && AllOf(name, kUpperAlnum)) << *at;
      valpathLevels.insert(static_cast<uint16_t>(std::stoi(level)));
      if (c.templates > 0) {
        EXPECT_TRUE(templateNames.count(name)) << *at;
      }
    }
    // The set drops repeats, so a level listed twice counts once and can't make up for a missing
    // one.
    EXPECT_EQ(valpathLevels.size(), c.valpath);

    auto config = ReadRecords<ConfigRecord>(dir + "/CONFIG.PRO");
    // Normalised, as the tool writes it: Windows separators on Windows.
    EXPECT_EQ(config::UserFilesPath(config[0]), fs::absolute(dir).lexically_normal().string());

    // Exactly the asked share waits, on a VALPATH level; the others are
    // held with "~" or carry a real expiry date.
    uint64_t waiting = 0;
    // Sorts users into three groups. No expiry date ("00-00-00") and no "~" at the start of the
    // comment means waiting; no date but a "~" means held; anything else must look like a date. A
    // user with a date isn't counted as waiting, whatever the comment says.
    for (const UserRecord& u : users) {
      std::string expiry = user::ExpiryDate(u), comment = user::Comment(u);
      EXPECT_FALSE(user::Name(u).empty());
      bool held = !comment.empty() && comment[0] == '~';
      if (expiry == "00-00-00" && !held) {
        ++waiting;
        // Without [VALPATH] entries there is no level to compare with, so the check is left out;
        // the count below still applies.
        if (c.valpath > 0) {
          EXPECT_TRUE(valpathLevels.count(user::Level(u))) << user::Level(u);
        }
      } else if (expiry == "00-00-00") {
        EXPECT_TRUE(held);
      } else {
        EXPECT_TRUE(Shaped(expiry, "99-99-99")) << expiry;
        // A user with a date must have the level of some template, which can be asked only where
        // the board has templates.
        if (c.templates > 0) {
          EXPECT_TRUE(templateLevels.count(user::Level(u)));
        }
      }
    }
    EXPECT_EQ(waiting, c.waiting);
  }
}

TEST_F(BbsfileMake, UnnamedBytesAreRandomAndStaleBackupsGo) {
  TempDir t;
  const std::string dir = t / "bbs";
  // WriteFile creates the board's directory along with the first stale file, so make finds a
  // directory that is already in use.
  for (const char* stale : {"USERS.BAK", "USERSPB.BAK", "QUILLET.RUN"}) {
    WriteFile(dir + "/" + stale, "old");
  }
  // Old backups are a board's files: replacing them takes --force.
  ASSERT_EQ(MakeBoardIn(dir, {"--users", "20", "--seed", "1", "--force"}), "");
  for (const char* stale : {"USERS.BAK", "USERSPB.BAK", "QUILLET.RUN"}) {
    EXPECT_FALSE(FileExists(dir + "/" + stale)) << stale;
  }
  // A byte no field names (between the name and the comment, and the first
  // of an extended record) takes many values over the users.
  std::set<uint8_t> userByte, extByte;
  for (const UserRecord& u : ReadRecords<UserRecord>(dir + "/USERS.BBS")) userByte.insert(u[300]);
  for (const ExtUserRecord& x : ReadRecords<ExtUserRecord>(dir + "/USERSPB.BBS")) {
    extByte.insert(x[0]);
  }
  // Twenty users can give at most 20 values. Asking for more than 10 leaves room for chance
  // repeats yet fails on a constant or a short pattern, and the fixed seed keeps the outcome the
  // same from run to run.
  EXPECT_GT(userByte.size(), 10u);
  EXPECT_GT(extByte.size(), 10u);
}

// Windows reads no [DRIVES]: its layout is in win32_make_test.cpp.
#ifndef _WIN32
TEST_F(BbsfileMake, UserDirectoryThroughADriveLetter) {
  TempDir t;
  struct Case {
    const char* name;
    std::string dir;
    std::vector<std::string> extra;
    char drive;
  };
  // The first case asks for a drive in lower case and expects the capital. The second asks for
  // none, but its 70-character directory name makes the path too long to store, and the tool must
  // turn to drive U by itself.
  const Case cases[] = {
      {"asked for", t / "bbs", {"--drive", "c"}, 'C'},
      {"path too long for CONFIG.PRO", t / std::string(70, 'd'), {}, 'U'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--users", "3", "--seed", "1"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ASSERT_EQ(MakeBoardIn(c.dir, args), "");
    auto config = ReadRecords<ConfigRecord>(c.dir + "/CONFIG.PRO");
    ASSERT_EQ(config.size(), 1u);
    // The mapped drive is the board's directory itself, so the stored path is just the drive's
    // root, such as "C:\".
    EXPECT_EQ(config::UserFilesPath(config[0]), std::string(1, c.drive) + ":\\");
    std::vector<std::string> lines = CrLfLines(ReadFile(c.dir + "/QUILLET.INI"));
    auto drives = std::find(lines.begin(), lines.end(), "[DRIVES]");
    ASSERT_NE(drives, lines.end());
    // Both checks must stop the test before drives[1] is read: the header has to exist and a line
    // has to follow it.
    ASSERT_NE(drives + 1, lines.end());
    EXPECT_EQ(drives[1],
              std::string(1, c.drive) + " = " + fs::path(c.dir).lexically_normal().string());
  }
}
#endif

// --dosbox: the directory is the drive, the board in C:\PB and its user
// files in C:\PB\USERS, with the bytes of the default layout for the seed.
TEST_F(BbsfileMake, DosBoxLayout) {
  TempDir t;
  // The reference board in the default layout. It must keep the same user count and seed as the
  // cases below, or the byte comparisons mean nothing.
  ASSERT_EQ(MakeBoardIn(t / "flat", {"--users", "20", "--seed", "9"}), "");
  const struct {
    const char* name;
    std::vector<std::string> extra;
    char drive;
  } cases[] = {{"drive C", {}, 'C'}, {"drive D", {"--drive", "d"}, 'D'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case names double as directory names, so the path holds a space that has to survive the
    // command line and the [DRIVES] entry.
    const std::string drive = t / c.name;
    std::vector<std::string> args = {"--users", "20", "--seed", "9", "--dosbox"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ASSERT_EQ(MakeBoardIn(drive, args), "");
    const std::string pb = drive + "/PB";
    for (const char* f : {"USERS.BBS", "USERSPB.BBS"}) {
      EXPECT_EQ(ReadFile(pb + "/USERS/" + f), ReadFile(t / "flat/" + f)) << f;
      // The user files must have moved, not been written in both places.
      EXPECT_FALSE(FileExists(pb + "/" + f)) << f;
    }
    EXPECT_EQ(ReadFile(pb + "/TEMPLATE.PB"), ReadFile(t / "flat/TEMPLATE.PB"));
    auto config = ReadRecords<ConfigRecord>(pb + "/CONFIG.PRO");
    ASSERT_EQ(config.size(), 1u);
    std::vector<std::string> lines = CrLfLines(ReadFile(pb + "/QUILLET.INI"));
    auto drives = std::find(lines.begin(), lines.end(), "[DRIVES]");
#ifdef _WIN32
    // No drive is mapped: the user files are named from the board's directory.
    EXPECT_EQ(config::UserFilesPath(config[0]), "USERS\\");
    EXPECT_EQ(drives, lines.end());
#else
    EXPECT_EQ(config::UserFilesPath(config[0]), std::string(1, c.drive) + ":\\PB\\USERS\\");
    ASSERT_NE(drives, lines.end());
    ASSERT_NE(drives + 1, lines.end());
    // The drive stands for the outer directory, not for PB inside it; that is why the stored path
    // above still carries "\PB\USERS\".
    EXPECT_EQ(drives[1],
              std::string(1, c.drive) + " = " + fs::path(drive).lexically_normal().string());
#endif
  }
  // Old backups in the user-files directory are a board's files too.
  const std::string stale = t / "stale";
  // The lower-case name checks that the search for old files ignores case, even where the file
  // system doesn't. The message must then give the name as it stands on disk.
  WriteFile(stale + "/PB/USERS/users.bak", "last night's users");
  CommandResult refused = Bbsfile({"make", stale, "--users", "5", "--seed", "1", "--dosbox"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("users.bak"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFile(stale + "/PB/USERS/users.bak"), "last night's users");
  // The refusal has to come before anything is written: the old backup keeps its text and no
  // CONFIG.PRO appears.
  EXPECT_FALSE(FileExists(stale + "/PB/CONFIG.PRO"));
}

// Each command line has one thing wrong with it: a missing required part, a value that is out of
// range or not a number, an unknown option or command, or an option without its value.
TEST_F(BbsfileMake, RefusesBadOptions) {
  TempDir t;
  // One directory serves all the cases because none may create a board in it. Should a case write
  // USERS.BBS, the cases after it would report the file too.
  const std::string dir = t / "bbs";
  const std::vector<std::vector<std::string>> cases = {
      {"make", dir, "--users", "5"},
      {"make", dir, "--seed", "5"},
      {"make", "--users", "5", "--seed", "1"},
      {"make", dir, "--users", "-1", "--seed", "1"},
      {"make", dir, "--users", "5x", "--seed", "1"},
      {"make", dir, "--users", "5", "--seed", "1", "--eligible", "1.5"},
      {"make", dir, "--users", "5", "--seed", "1", "--eligible", "half"},
      {"make", dir, "--users", "5", "--seed", "1", "--loglevel", "256"},
      {"make", dir, "--users", "5", "--seed", "1", "--drive", "12"},
      {"make", dir, "--users", "5", "--seed", "1", "--colour", "red"},
      {"make", dir, "--users", "5", "--seed"},
      {"frobnicate", dir},
  };
  for (const auto& args : cases) {
    CommandResult r = Bbsfile(args);
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_FALSE(r.err.empty()) << shown;
    EXPECT_FALSE(FileExists(dir + "/USERS.BBS")) << shown;
  }
}

// A small board with records of known content, in lower-case file names as a
// copy from DOS may have them.
struct KnownBoard {
  // Must stay declared before `dir`, which is initialised from it; members are initialised in
  // order of declaration. It also keeps the files on disk for as long as the KnownBoard lives.
  TempDir t;
  std::string dir = t / "bbs";
  KnownBoard() {
    UserRecord a{}, b{};
    // The hex escapes end where they should because "r" and "S" aren't hex digits.
    user::SetName(a, "J\x81rgen \x01Smith");  // u-umlaut; a control byte
    user::SetLevel(a, 10);
    user::SetExpiryDate(a, "00-00-00");
    // Bits 0, 2 and 26. In a user's flags A is bit 0, the letters take bits 0 to 25 and the digits
    // 1 to 6 take bits 26 to 31, so bit 26 is "1".
    user::SetFlags(a, 0x04000005u);  // A, C and 1
    user::SetCredit(a, 4242);
    user::SetComment(a, "~hold");
    user::SetName(b, "Ann Baker");
    user::SetLevel(b, 65535);
    b[user::kExpiryDate] = 200;  // a damaged length byte: no more than 8 are shown
    for (size_t i = 0; i < 8; ++i) b[user::kExpiryDate + 1 + i] = "12-31-99"[i];
    TemplateRecord tr{};
    tmpl::SetName(tr, "NewUser");
    tmpl::SetComment(tr, "Welcome");
    tmpl::SetU16(tr, tmpl::kLevel, 20);
    tmpl::SetU16(tr, tmpl::kExpireDays, 30);
    tmpl::SetU16(tr, tmpl::kCreditAdd, 100);
    // A template counts from the other end: its highest bit is A and its lowest is 6, the reverse
    // of the user flags above.
    tmpl::SetU32(tr, tmpl::kFlagsOn, 0x80000000u);   // A, in template order
    tmpl::SetU32(tr, tmpl::kFlagsOff, 0x00000001u);  // 6
    // Two whole records and 10 bytes more, so that dump has a part record to report.
    WriteFile(dir + "/users.bbs", RecordBytes(a) + RecordBytes(b) + std::string(10, 'x'));
    // One extended record for two users: the second user has none, which the dump tests rely on.
    WriteFile(dir + "/userspb.bbs", RecordBytes(ExtUserRecord{}));
    WriteFile(dir + "/template.pb", RecordBytes(tr));
  }
};

TEST_F(BbsfileDump, ShowsKnownRecordsAsGlyphs) {
  KnownBoard board;
  CommandResult r = Bbsfile({"dump", board.dir});
  ASSERT_EQ(r.status, 0) << r.err;
  // Thirty-two columns, one per flag: A and C at 0 and 2, then 23 dashes up to column 26, where
  // the "1" stands, and five more.
  const std::string flagsAC1 = "A-C" + std::string(23, '-') + "1" + std::string(5, '-');
  // The name column is 24 characters wide. This name has 13 characters, so 11 spaces follow;
  // padding by UTF-8 bytes would come out short, as two of its characters take more than one byte.
  const std::string first = AsToolText("      1 J\u00FCrgen \u263ASmith") + std::string(11, ' ') +
                            "    10 " + "00-00-00 " + flagsAC1 + "       4242 ~hold\n";
  // The date is read in full although its length byte says 200. The credit and comment were left
  // unset, so the line ends in 0 and a space.
  const std::string second = "      2 Ann Baker" + std::string(15, ' ') + " 65535 12-31-99 " +
                             std::string(32, '-') + "          0 \n";
  EXPECT_NE(r.out.find(first + second), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("USERS.BBS ends in a part record of 10 bytes\n"), std::string::npos);
  EXPECT_NE(r.out.find("USERSPB.BBS holds 1 records for 2 users\n"), std::string::npos);
  EXPECT_NE(r.out.find("Templates in TEMPLATE.PB: 1\n"), std::string::npos);
  const std::string tmplLine = "   1 NewUser" + std::string(9, ' ') + "    20    30     100 " +
                               "A" + std::string(31, '-') + " " + std::string(31, '-') + "6" +
                               " Welcome\n";
  EXPECT_NE(r.out.find(tmplLine), std::string::npos) << r.out;
}

// The columns are headed by the names diff and history give the fields.
// The extended records follow, beside their users' names: every record of
// the file (one past the last user has a blank name), none for a user the
// file has no record for.
TEST_F(BbsfileDump, ColumnsByFieldNameAndTheExtendedRecords) {
  KnownBoard board;
  CommandResult r = Bbsfile({"dump", board.dir});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string users = "      # name" + std::string(20, ' ') +
                            " level expiry   flags (A is bit 0)" + std::string(14, ' ') +
                            "     credit comment\n";
  EXPECT_NE(r.out.find(users), std::string::npos) << r.out;
  const std::string heading = "      # name" + std::string(20, ' ') +
                              " ext.word135 ext.word137 ext.word139 ext.word162 ext.long164"
                              " ext.long168 ext.bits172\n";
  // The four words print as decimal numbers, the three longs as hex with eight digits, in columns
  // as wide as their headings.
  const std::string zeros =
      "           0           0           0           0  0x00000000"
      "  0x00000000  0x00000000\n";
  // Searched for as one piece, from the section's title to the title of the next, so an extra row
  // for user 2, who has no extended record, would break the match.
  const size_t ext = r.out.find("\nExtended records in USERSPB.BBS: 1\n\n" + heading +
                                AsToolText("      1 J\u00FCrgen \u263ASmith") +
                                std::string(11, ' ') + zeros + "\nTemplates in");
  EXPECT_NE(ext, std::string::npos) << r.out;

  // Values differ from field to field, so swapped columns would show. 65535 and 0x80000000 would
  // print as negative numbers if read as signed, and 0x0000ABCD needs its leading zeros.
  ExtUserRecord x{};
  field::PutU16(x.data(), ext::kWord135, 1);
  field::PutU16(x.data(), ext::kWord137, 65535);
  field::PutU16(x.data(), ext::kWord139, 139);
  field::PutU16(x.data(), ext::kWord162, 162);
  field::PutU32(x.data(), ext::kLong164, 0x80000000u);
  field::PutU32(x.data(), ext::kLong168, 0x0000ABCDu);
  field::PutU32(x.data(), ext::kBits172, 0x0000000Au);
  const std::string other = board.t / "other.pb";
  // Three records for two users, and 3 bytes over: this gives a row without a user and a part
  // record in one file.
  WriteFile(other, RecordBytes(x) + RecordBytes(x) + RecordBytes(x) + "xyz");
  r = Bbsfile({"dump", board.dir, "--ext", other});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string values =
      "           1       65535         139         162  0x80000000"
      "  0x0000ABCD  0x0000000A\n";
  // Starts at user 2's row. Row 3 has 24 spaces in place of a name, and the closing message gives
  // the path passed to --ext instead of USERSPB.BBS.
  const std::string rows = "      2 Ann Baker" + std::string(15, ' ') + values + "      3 " +
                           std::string(24, ' ') + values + other +
                           " ends in a part record of 3 bytes\n";
  EXPECT_NE(r.out.find("Extended records in " + other + ": 3\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(rows), std::string::npos) << r.out;
}

TEST_F(BbsfileDump, BackupAndMissingFiles) {
  KnownBoard board;
  CommandResult r = Bbsfile({"dump", board.dir, "--backup"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("USERS.BAK: 2: File not found"), std::string::npos) << r.err;

  // After the rename no USERS.BBS is left, so the names can come only from the backup. The
  // extended backup is still missing: that is reported in the output, but unlike a missing user
  // file it doesn't make the dump fail.
  fs::rename(board.dir + "/users.bbs", board.dir + "/USERS.BAK");
  r = Bbsfile({"dump", board.dir, "--backup"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Ann Baker"), std::string::npos);
  EXPECT_NE(r.out.find("USERSPB.BAK missing"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Extended records"), std::string::npos) << "no table of a missing file";
}

// Board A made by bbsfile, B a copy of it changed by one case.
struct DiffCase {
  const char* name;
  // Edits the copy in place, before diff runs; it gets the copy's directory without a trailing
  // slash.
  std::function<void(const std::string& dirB)> change;
  int status;
  std::vector<std::string> lines;  // each must appear in the output
};

// Adds `delta` to one byte and leaves the file's length alone. The sum wraps at 256, so 0xFF plus
// 1 is stored as 0x00. An offset past the end, or a missing file, throws from at() and fails the
// test.
void ChangeByte(const std::string& path, size_t offset, uint8_t delta) {
  std::string bytes = ReadFile(path);
  bytes.at(offset) = static_cast<char>(static_cast<uint8_t>(bytes.at(offset)) + delta);
  WriteFile(path, bytes);
}

// Puts `bytes` at `offset` of the native file `path`.
void PutBytes(const std::string& path, size_t offset, const std::string& bytes) {
  std::string all = ReadFile(path);
  // Overwrites in place and keeps the file's length as long as the bytes fit before its end; a
  // change of length would shift the records that follow.
  all.replace(offset, bytes.size(), bytes);
  WriteFile(path, all);
}

TEST_F(BbsfileDiff, NamesChangedFieldsAndCountsOtherBytes) {
  TempDir t;
  const std::string a = t / "a";
  ASSERT_EQ(MakeBoardIn(a, {"--users", "10", "--seed", "5"}), "");
  // Known values, at their offsets in the records, in the fields that the
  // lines below show: the names of users 2 to 6 (user 3's in code page
  // 437), user 3's level, user 4's word at 162 and user 6's comment, which
  // is shorter than its field, so that bytes lie behind its length; and
  // bytes no field covers, of user 2's record and user 5's extended one.
  const size_t u = kUserRecordSize, x = kExtUserRecordSize;
  // User n's record starts at (n - 1) * u. A text field is a length byte followed by the text; the
  // two are separate strings because "\x08" directly before "A", a hex digit, would be read as one
  // longer escape.
  PutBytes(a + "/USERS.BBS", 1 * u, std::string(1, '\x08') + "Ann Able");
  PutBytes(a + "/USERS.BBS", 2 * u, std::string(1, '\x08') + "Bo Bj\x94rk");
  // The low byte comes first: FF 01 is 0x01FF, or 511. Adding 1 to the low byte alone gives
  // 0x0100, so the level case expects 256 and not 512.
  PutBytes(a + "/USERS.BBS", 2 * u + 450, "\xFF\x01");  // level 511
  PutBytes(a + "/USERS.BBS", 3 * u, std::string(1, '\x07') + "Cy Cole");
  PutBytes(a + "/USERSPB.BBS", 3 * x + 162, "\x34\x12");  // 4660
  PutBytes(a + "/USERS.BBS", 4 * u, std::string(1, '\x07') + "Di Dunn");
  PutBytes(a + "/USERS.BBS", 5 * u, std::string(1, '\x08') + "Ed Eames");
  PutBytes(a + "/USERS.BBS", 5 * u + 302, std::string(1, '\x05') + "short");
  PutBytes(a + "/USERS.BBS", 1 * u + 300, "\x41");
  // Built with a count because the literal "\0" would convert to an empty string and change
  // nothing.
  PutBytes(a + "/USERSPB.BBS", 4 * x + 0, std::string(1, '\0'));
  PutBytes(a + "/USERSPB.BBS", 4 * x + 710, "\xFF");

  const DiffCase cases[] = {
      {"identical",
       [](const std::string&) {},
       0,
       {"users with differences: 0\n", "bytes differing outside the named fields: 0\n"}},
      // The low byte of the level goes from 0xFF to 0x00.
      {"level",
       [&](const std::string& b) { ChangeByte(b + "/USERS.BBS", 2 * u + 450, 1); },
       1,
       {"user 3 (Bo Bj\u00F6rk): level 511 -> 256\n", "users with differences: 1\n",
        "bytes differing outside the named fields: 0\n"}},
      {"unnamed user byte",
       [&](const std::string& b) { ChangeByte(b + "/USERS.BBS", 1 * u + 300, 1); },
       1,
       {"user 2 (Ann Able): USERS.BBS byte 300 (no template field) 0x41 -> 0x42\n",
        "bytes differing outside the named fields: 1\n"}},
      {"unnamed extended bytes",
       [&](const std::string& b) {
         ChangeByte(b + "/USERSPB.BBS", 4 * x + 0, 1);
         // This byte was set to 0xFF above, so it wraps to 0x00, while byte 0 goes from 0x00 to
         // 0x01.
         ChangeByte(b + "/USERSPB.BBS", 4 * x + 710, 1);
       },
       1,
       {"user 5 (Di Dunn): USERSPB.BBS byte 0 (no template field) 0x00 -> 0x01\n",
        "user 5 (Di Dunn): USERSPB.BBS byte 710 (no template field) 0xFF -> 0x00\n",
        "bytes differing outside the named fields: 2\n"}},
      {"extended field",
       [&](const std::string& b) { ChangeByte(b + "/USERSPB.BBS", 3 * x + 162, 1); },
       1,
       {"user 4 (Cy Cole): ext.word162 4660 -> 4661\n",
        "bytes differing outside the named fields: 0\n"}},
      {"bytes behind a comment's length",
       [&](const std::string& b) {
         // The text "short" fills 303 to 307, so 308 is the first byte behind it: the comment
         // reads the same while the record differs.
         ChangeByte(b + "/USERS.BBS", 5 * u + 308, 1);  // the comment's length byte is at 302
       },
       1,
       {"user 6 (Ed Eames): comment \"short\" kept, but 1 bytes behind its length "
        "differ\n"}},
      {"one extended record fewer",
       [&](const std::string& b) {
         // Cuts off exactly one whole record, so the sizes differ without leaving a part record.
         std::string bytes = ReadFile(b + "/USERSPB.BBS");
         WriteFile(b + "/USERSPB.BBS", bytes.substr(0, bytes.size() - kExtUserRecordSize));
       },
       1,
       {"USERSPB.BBS: 10 records in A, 9 in B\n", "records 10 to 10 only in A\n"}},
      {"a part record",
       [&](const std::string& b) {
         WriteFile(b + "/USERS.BBS", ReadFile(b + "/USERS.BBS") + "12345");
       },
       1,
       {"USERS.BBS of B ends in a part record of 5 bytes\n"}},
  };
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new copy for each case, so that one case's change doesn't reach the next. The board in `a`
    // is only read from here on.
    TempDir tb;
    const std::string b = tb / "b";
    fs::copy(a, b);
    // B holds A's user files alone: its copy of CONFIG.PRO would name A's.
    fs::remove(b + "/CONFIG.PRO");
    c.change(b);
    CommandResult r = Bbsfile({"diff", a, b});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // Looks for the lines anywhere in the output; their order and other lines around them aren't
    // checked.
    for (const std::string& l : c.lines) EXPECT_NE(r.out.find(l), std::string::npos) << l << r.out;
  }
}

TEST_F(BbsfileDiff, BackupAgainstUserFilesAndErrors) {
  TempDir t;
  const std::string dir = t / "bbs";
  ASSERT_EQ(MakeBoardIn(dir, {"--users", "4", "--seed", "9"}), "");
  fs::copy_file(dir + "/USERS.BBS", dir + "/USERS.BAK");
  fs::copy_file(dir + "/USERSPB.BBS", dir + "/USERSPB.BAK");
  // Offset 440 lies in the second user's record, so one user differs between the live files and
  // the backups just copied from them.
  ChangeByte(dir + "/USERS.BBS", 1 * kUserRecordSize + 440, 1);  // the credit

  CommandResult r = Bbsfile({"diff", "--backup", dir, "--summary"});
  EXPECT_EQ(r.status, 1) << r.err;
  // "): credit " is the end of a user's heading followed by the field's name. With --summary it
  // must be gone while the count of users stays; the run without the option shows that the same
  // difference does print it.
  EXPECT_EQ(r.out.find("): credit "), std::string::npos) << "--summary shows no fields";
  EXPECT_NE(r.out.find("users with differences: 1\n"), std::string::npos) << r.out;

  r = Bbsfile({"diff", "--backup", dir});
  EXPECT_NE(r.out.find("): credit "), std::string::npos) << r.out;

  r = Bbsfile({"diff", dir, t / "nowhere"});
  EXPECT_EQ(r.status, 2);
  // A missing directory is error 3, "Path not found", as against error 2 for a file missing from a
  // directory that exists, which the dump test checks.
  EXPECT_NE(r.err.find("nowhere/USERS.BBS: 3: Path not found"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quillet::testing
