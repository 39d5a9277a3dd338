// The real program on boards made by bbsfile, run as a sysop runs it, and
// its result checked from the outside: with bbsfile diff and against the
// records a template must produce.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/board.h"
#include "host/records.h"
#include "support/bbs_tree.h"
#include "support/crlf_lines.h"
#include "support/known_records.h"
#include "support/text_shape.h"

namespace quillet::testing {
namespace {

class EndToEnd : public CommandTest {};

std::chrono::year_month_day TodayUtc() {
  return std::chrono::year_month_day(
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
}

// The program reads the real clock, so the expiry dates it writes can only
// be stated from today's date: what this checks is that the pass counts from
// today. The calendar arithmetic itself is held to dates written out in
// validate/calendar_test.cpp.
std::string ExpiryAfter(std::chrono::year_month_day from, unsigned days) {
  std::chrono::year_month_day d(std::chrono::sys_days(from) + std::chrono::days(days));
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%02d", static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()), static_cast<int>(d.year()) % 100);
  return text;
}

// A board of five users laid out by hand over the files bbsfile made, so
// that what a pass must write can be stated field by field.
struct HandBoard : MadeBoard {
  HandBoard() : MadeBoard({"--users", "1", "--seed", "1"}) {
    // The known numbers of known_records.h, and letters A and 6 on.
    TemplateRecord plain = KnownTemplate({"NEWUSER", 20, 30, "Welcome"}, 1);
    tmpl::SetU32(plain, tmpl::kFlagsOn, 0x80000001);
    // Every switch at work, letter B off, a comment longer than a user's.
    TemplateRecord switches = MakeTemplate({"SWITCHES", 40, 365, std::string(81, 'c')}, 2);
    tmpl::SetU16(switches, tmpl::kWord155, 9);
    tmpl::SetU16(switches, tmpl::kWord157, 0xFFFF);
    tmpl::SetU16(switches, tmpl::kWord159, 0);
    tmpl::SetU16(switches, tmpl::kCreditAdd, 0xFFFF);
    tmpl::SetByte(switches, tmpl::kByte163, 0);
    tmpl::SetU32(switches, tmpl::kLong282, 7);
    tmpl::SetU32(switches, tmpl::kFlagsOff, 0x40000000);
    tmpl::SetByte(switches, tmpl::kSwitch165, 1);
    tmpl::SetByte(switches, tmpl::kSwitch166, 0);
    tmpl::SetByte(switches, tmpl::kSwitch167, 1);
    tmpl::SetByte(switches, tmpl::kSwitch168, 0);
    tmpl::SetByte(switches, tmpl::kSwitch169, 1);
    tmpl::SetByte(switches, tmpl::kSwitch170, 0);
    templates = {plain, switches};

    const UserSpec specs[] = {
        {"Ann Able", 10},
        {"Bob Baker", 30},
        {"Cy Held", 10, "00-00-00", "~later"},
        {"Di Done", 10, "12-31-99"},
        {"Ed Nolevel", 50},
    };
    // Flags 0x0F0F0F0F, credit 1000, attributes 0x5A and 0xA5; words 1 and 2
    // at 137 and 139, 0x12345670 at 172.
    for (size_t i = 0; i < std::size(specs); ++i) {
      users.push_back(KnownUser(specs[i], static_cast<uint32_t>(i)));
      exts.push_back(KnownExt(static_cast<uint32_t>(i)));
    }
    for (const std::string& at : {dir, orig}) {
      WriteFile(at + "/USERS.BBS", Bytes(users));
      WriteFile(at + "/USERSPB.BBS", Bytes(exts));
    }
    WriteFile(dir + "/TEMPLATE.PB", Bytes(templates));
    WriteFile(dir + "/QUILLET.INI",
              "[GENERAL]\r\nLOGLEVEL = 4\r\n[PATHS]\r\nLOGPATH = VALID.LOG\r\n[VALPATH]\r\n"
              "10 = NEWUSER\r\n30 = SWITCHES\r\n");
  }

  std::vector<TemplateRecord> templates;
  std::vector<UserRecord> users;
  std::vector<ExtUserRecord> exts;
};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(EndToEnd, PassWritesTheFieldsEachTemplateGives) {
  HandBoard b;
  std::chrono::year_month_day before = TodayUtc();
  CommandResult r = b.Quillet({"V"});
  std::chrono::year_month_day after = TodayUtc();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto users = ReadRecords<UserRecord>(b.dir + "/USERS.BBS");
  auto exts = ReadRecords<ExtUserRecord>(b.dir + "/USERSPB.BBS");
  ASSERT_EQ(users.size(), 5u);
  ASSERT_EQ(exts.size(), 5u);

  struct Want {
    size_t user;
    std::string comment;
    uint16_t level;
    unsigned days;
    uint32_t credit, flags;
    uint8_t attribute, attribute2;
    uint16_t word162, word137, word139, word135;
    uint32_t long164, long168, bits172;
  };
  const Want want[] = {
      // Letters A and 6 on: the user's flags keep the other bit order.
      {0, "Welcome", 20, 30, 1100, 0x8F0F0F0F, 0x5A, 0xA5, 0x1234, 6, 9, 0x42, 0x80000001,
       0xDEADBEEF, 0x12345670},
      // Switches: attribute bit 0x10 cleared and 0x20 set (0x01 was clear
      // already), attribute2 bit 0x08 set, bit 0x08 of the long at 172 set
      // (0x02 was clear already); letter B off; the comment cut to 80;
      // 0xFFFF more credit; the word at 137 wraps.
      {1, std::string(80, 'c'), 40, 365, 66535, 0x0F0F0F0D, 0x6A, 0xAD, 9, 0, 2, 0, 0, 7,
       0x12345678},
  };
  for (const Want& w : want) {
    SCOPED_TRACE("user " + std::to_string(w.user));
    const UserRecord& u = users[w.user];
    const ExtUserRecord& x = exts[w.user];
    EXPECT_EQ(user::Comment(u), w.comment);
    EXPECT_EQ(user::Level(u), w.level);
    std::string expiry = user::ExpiryDate(u);
    EXPECT_TRUE(expiry == ExpiryAfter(before, w.days) || expiry == ExpiryAfter(after, w.days))
        << expiry;
    EXPECT_EQ(user::Credit(u), w.credit);
    EXPECT_EQ(user::Flags(u), w.flags);
    EXPECT_EQ(user::Attribute(u), w.attribute);
    EXPECT_EQ(user::Attribute2(u), w.attribute2);
    EXPECT_EQ(ext::Word162(x), w.word162);
    EXPECT_EQ(ext::Word137(x), w.word137);
    EXPECT_EQ(ext::Word139(x), w.word139);
    EXPECT_EQ(ext::Word135(x), w.word135);
    EXPECT_EQ(ext::Long164(x), w.long164);
    EXPECT_EQ(ext::Long168(x), w.long168);
    EXPECT_EQ(ext::Bits172(x), w.bits172);
  }
  // Held back, validated already, no template for the level: copied.
  for (size_t i : {2u, 3u, 4u}) {
    EXPECT_TRUE(users[i] == b.users[i]) << "user " << i;
    EXPECT_TRUE(exts[i] == b.exts[i]) << "user " << i;
  }
  // Nothing outside the fields named above moved.
  CommandResult d = b.Bbsfile({"diff", b.orig, b.dir});
  EXPECT_NE(d.out.find("bytes differing outside the named fields: 0\n"), std::string::npos)
      << d.out;
  EXPECT_NE(d.out.find("users with differences: 2\n"), std::string::npos) << d.out;
}

TEST_F(EndToEnd, PassValidatesTheWaitingAndTouchesNothingElse) {
  MadeBoard b({"--users", "300", "--seed", "11", "--eligible", "0.4", "--templates", "4",
               "--valpath", "5"});
  CommandResult r = b.Quillet({"V"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  CommandResult d = b.Bbsfile({"diff", b.orig, b.dir});
  EXPECT_EQ(d.status, 1) << d.err;
  EXPECT_NE(d.out.find("bytes differing outside the named fields: 0\n"), std::string::npos)
      << d.out;
  EXPECT_NE(d.out.find("users with differences: 120\n"), std::string::npos) << d.out;
  // The backups hold the board as it was.
  EXPECT_EQ(ReadFile(b.dir + "/USERS.BAK"), ReadFile(b.orig + "/USERS.BBS"));
  EXPECT_EQ(ReadFile(b.dir + "/USERSPB.BAK"), ReadFile(b.orig + "/USERSPB.BBS"));
  EXPECT_FALSE(FileExists(b.dir + "/QUILLET.RUN"));
}

// "#", the running number right-aligned in six columns, ": ", the name.
bool IsProgressLine(const std::string& line) {
  if (line.size() < 9 || line[0] != '#' || line.compare(7, 2, ": ") != 0) return false;
  std::string number = line.substr(1, 6);
  size_t digits = number.find_first_not_of(' ');
  return digits != std::string::npos && AllOf(number.substr(digits), kDigits);
}

TEST_F(EndToEnd, ConsoleShowsEachValidatedUserOnALineThatStays) {
  MadeBoard b({"--users", "40", "--seed", "3", "--eligible", "0.25"});
  CommandResult r = b.Quillet({"v"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Count(r.out, " template ("), 10u) << r.out;
  EXPECT_EQ(r.err, "");
  // A user who is only copied leaves no line behind.
  size_t lines = 0;
  for (size_t at = 0, end; at < r.out.size(); at = end + 1) {
    end = r.out.find('\n', at);
    if (end == std::string::npos) end = r.out.size();
    std::string line = r.out.substr(at, end - at);
    if (!IsProgressLine(line)) continue;
    ++lines;
    EXPECT_NE(line.find(" template ("), std::string::npos) << line;
  }
  EXPECT_EQ(lines, 10u);
}

TEST_F(EndToEnd, SecondPassOfTheRunOnlyCopies) {
  MadeBoard b({"--users", "60", "--seed", "8", "--eligible", "0.5"});
  MadeBoard once({"--users", "60", "--seed", "8", "--eligible", "0.5"});
  std::chrono::year_month_day before = TodayUtc();
  CommandResult twice = b.Quillet({"V", "V"});
  ASSERT_EQ(twice.status, 0) << twice.out << twice.err;
  CommandResult single = once.Quillet({"V"});
  ASSERT_EQ(single.status, 0) << single.out << single.err;
  EXPECT_EQ(Count(twice.out, " template ("), 30u);
  // Two passes in one run write what one pass writes (the expiry dates
  // agree unless a midnight fell between the runs).
  EXPECT_EQ(ReadFile(b.dir + "/USERSPB.BBS"), ReadFile(once.dir + "/USERSPB.BBS"));
  if (TodayUtc() == before) {
    EXPECT_EQ(ReadFile(b.dir + "/USERS.BBS"), ReadFile(once.dir + "/USERS.BBS"));
  }
  // The second pass's backup is the first pass's output, and it wrote the
  // same again.
  CommandResult d = b.Bbsfile({"diff", "--backup", b.dir});
  EXPECT_EQ(d.status, 0) << d.out << d.err;
}

TEST_F(EndToEnd, LogAtLevelFourHoldsTheLinesOfAPassInOrder) {
  const std::string log = "VALID.LOG";
  HandBoard b;
  CommandResult r = b.Quillet({"V"});
  ASSERT_EQ(r.status, 0) << r.out;

  // The held and the validated users need no lookup; the user whose level
  // has no template does.
  std::vector<std::string> want = {"",
                                   "+ QLET Begin, Quillet v1.00",
                                   "+ QLET Running Validator",
                                   "# QLET  Opening to read: USERS.BAK",
                                   "# QLET  Opening to write: USERS.BBS",
                                   "# QLET  Opening to read: USERSPB.BAK",
                                   "# QLET  Opening to write: USERSPB.BBS",
                                   "# QLET  Opening to read: QUILLET.INI",
                                   "* QLET  Validated Ann Able using NEWUSER template",
                                   "# QLET  Opening to read: QUILLET.INI",
                                   "* QLET  Validated Bob Baker using SWITCHES template",
                                   "# QLET  Opening to read: QUILLET.INI",
                                   "+ QLET Validated 2 of 3 waiting users"};
  want.push_back("+ QLET End.  ");

  // Each line without its day and time: mark, then the rest after them.
  std::string text = ReadFile(b.dir + "/" + log);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  std::vector<std::string> got;
  for (std::string line : CrLfLines(text)) {
    if (line.size() > 18 && Shaped(line.substr(2, 16), "99 Aaa 99:99:99 ")) {
      line = line.substr(0, 2) + line.substr(18);
    }
    got.push_back(line);
  }
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace quillet::testing
