// The real program on boards made by bbsfile, run as a sysop runs it, and
// its result checked from the outside: with bbsfile diff and against the
// records a template must produce.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "e2e/made_board.h"
#include "host/records.h"
#include "support/text_shape.h"

namespace quillet::testing {
namespace {

class EndToEnd : public CommandTest {};

template <typename Record>
std::vector<Record> ReadRecords(const std::string& path) {
  std::string bytes = ReadFile(path);
  std::vector<Record> out(bytes.size() / sizeof(Record));
  for (size_t i = 0; i < out.size(); ++i) {
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(i * sizeof(Record)),
              bytes.begin() + static_cast<std::ptrdiff_t>((i + 1) * sizeof(Record)),
              out[i].begin());
  }
  return out;
}

bool Waiting(const UserRecord& u) {
  std::string comment = user::Comment(u);
  return user::ExpiryDate(u) == "00-00-00" && (comment.empty() || comment[0] != '~');
}

// Level -> template name, from the [VALPATH] lines bbsfile wrote.
std::map<uint16_t, std::string> Valpath(const std::string& ini) {
  std::map<uint16_t, std::string> out;
  size_t at = ini.find("[VALPATH]\r\n");
  if (at == std::string::npos) return out;
  for (at += 11; at < ini.size();) {
    size_t end = ini.find("\r\n", at);
    if (end == std::string::npos) end = ini.size();
    std::string line = ini.substr(at, end - at);
    size_t eq = line.find(" = ");
    if (eq != std::string::npos && AllOf(line.substr(0, eq), kDigits)) {
      out.emplace(static_cast<uint16_t>(std::stoi(line.substr(0, eq))), line.substr(eq + 3));
    }
    at = end + 2;
  }
  return out;
}

std::chrono::year_month_day TodayUtc() {
  return std::chrono::year_month_day(
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
}

std::string ExpiryAfter(std::chrono::year_month_day from, unsigned days) {
  std::chrono::year_month_day d(std::chrono::sys_days(from) + std::chrono::days(days));
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%02d", static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()), static_cast<int>(d.year()) % 100);
  return text;
}

uint32_t Reversed(uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; i < 32; ++i) r |= ((v >> i) & 1u) << (31 - i);
  return r;
}

// 0 clears the bit, 1 sets it, anything else leaves it.
uint32_t Switched(uint8_t s, uint32_t v, uint32_t bit) {
  if (s == 0) return v & ~bit;
  if (s == 1) return v | bit;
  return v;
}

// What applying template `t` on the day of `expiry` makes of a user.
void Apply(const TemplateRecord& t, const std::string& expiry, UserRecord& u, ExtUserRecord& x) {
  std::string comment = tmpl::Comment(t).substr(0, user::kCommentMax);
  user::SetComment(u, comment);
  user::SetLevel(u, tmpl::Level(t));
  user::SetExpiryDate(u, expiry);
  user::SetCredit(u, user::Credit(u) + tmpl::CreditAdd(t));
  user::SetAttribute2(
      u, static_cast<uint8_t>(Switched(tmpl::Switch165(t), user::Attribute2(u), 0x08)));
  uint8_t a = user::Attribute(u);
  a = static_cast<uint8_t>(Switched(tmpl::Switch168(t), a, 0x10));
  a = static_cast<uint8_t>(Switched(tmpl::Switch169(t), a, 0x20));
  a = static_cast<uint8_t>(Switched(tmpl::Switch170(t), a, 0x01));
  user::SetAttribute(u, a);
  user::SetFlags(u, (user::Flags(u) | Reversed(tmpl::FlagsOn(t))) & ~Reversed(tmpl::FlagsOff(t)));
  ext::SetWord162(x, tmpl::Word155(t));
  ext::SetWord137(x, static_cast<uint16_t>(ext::Word137(x) + tmpl::Word157(t)));
  ext::SetWord139(x, static_cast<uint16_t>(ext::Word139(x) + tmpl::Word159(t)));
  ext::SetWord135(x, tmpl::Byte163(t));
  uint32_t bits = ext::Bits172(x);
  bits = Switched(tmpl::Switch166(t), bits, 0x02);
  bits = Switched(tmpl::Switch167(t), bits, 0x08);
  ext::SetBits172(x, bits);
  ext::SetLong164(x, tmpl::FlagsOn(t));
  ext::SetLong168(x, tmpl::Long282(t));
}

struct Expected {
  std::vector<UserRecord> users;
  std::vector<ExtUserRecord> exts;
  size_t validated = 0;
};

// The user base one pass on `today` must write, worked out from the board.
Expected OnePass(const MadeBoard& b, std::chrono::year_month_day today) {
  Expected e;
  e.users = ReadRecords<UserRecord>(b.orig + "/USERS.BBS");
  e.exts = ReadRecords<ExtUserRecord>(b.orig + "/USERSPB.BBS");
  std::map<uint16_t, std::string> valpath = Valpath(ReadFile(b.dir + "/QUILLET.INI"));
  std::vector<TemplateRecord> templates = ReadRecords<TemplateRecord>(b.dir + "/TEMPLATE.PB");
  for (size_t i = 0; i < e.users.size(); ++i) {
    if (!Waiting(e.users[i])) continue;
    auto name = valpath.find(user::Level(e.users[i]));
    if (name == valpath.end()) continue;
    for (const TemplateRecord& t : templates) {
      if (tmpl::Name(t) != name->second) continue;
      if (tmpl::ExpireDays(t) > 0) {
        Apply(t, ExpiryAfter(today, tmpl::ExpireDays(t)), e.users[i], e.exts[i]);
        ++e.validated;
      }
      break;
    }
  }
  return e;
}

// Runs one pass and checks the user base it wrote against `OnePass` of the
// day it ran (either side of a midnight the run may straddle).
void ExpectOnePass(const MadeBoard& b, const std::vector<std::string>& args, size_t* validated) {
  std::chrono::year_month_day before = TodayUtc();
  CommandResult r = b.Quillet(args);
  std::chrono::year_month_day after = TodayUtc();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto users = ReadRecords<UserRecord>(b.dir + "/USERS.BBS");
  auto exts = ReadRecords<ExtUserRecord>(b.dir + "/USERSPB.BBS");
  Expected e = OnePass(b, before);
  if (after != before && (users != e.users || exts != e.exts)) e = OnePass(b, after);
  ASSERT_EQ(users.size(), e.users.size());
  ASSERT_EQ(exts.size(), e.exts.size());
  for (size_t i = 0; i < users.size(); ++i) {
    EXPECT_TRUE(users[i] == e.users[i]) << "user record " << i + 1 << " " << user::Name(users[i]);
    EXPECT_TRUE(exts[i] == e.exts[i]) << "extended record " << i + 1;
  }
  *validated = e.validated;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(EndToEnd, PassValidatesTheWaitingAndTouchesNothingElse) {
  MadeBoard b({"--users", "300", "--seed", "11", "--eligible", "0.4", "--templates", "4",
               "--valpath", "5"});
  size_t validated = 0;
  ExpectOnePass(b, {"V"}, &validated);
  EXPECT_EQ(validated, 120u);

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
  size_t validated = 0;
  ExpectOnePass(b, {"V", "V"}, &validated);
  EXPECT_EQ(validated, 30u);
  // The second pass's backup is the first pass's output, and it wrote the
  // same again.
  CommandResult d = b.Bbsfile({"diff", "--backup", b.dir});
  EXPECT_EQ(d.status, 0) << d.out << d.err;
}

TEST_F(EndToEnd, LogAtLevelFourHoldsTheLinesOfAPassInOrder) {
  const std::string log = "VALID.LOG";
  MadeBoard b(
      {"--users", "12", "--seed", "21", "--eligible", "0.5", "--loglevel", "4", "--logpath", log});
  CommandResult r = b.Quillet({"V"});
  ASSERT_EQ(r.status, 0) << r.out;

  std::vector<std::string> want = {"",
                                   "+ QLET Begin, Quillet v1.00",
                                   "+ QLET Running Validator",
                                   "# QLET  Opening to read: USERS.BAK",
                                   "# QLET  Opening to write: USERS.BBS",
                                   "# QLET  Opening to read: USERSPB.BAK",
                                   "# QLET  Opening to write: USERSPB.BBS"};
  std::map<uint16_t, std::string> valpath = Valpath(ReadFile(b.dir + "/QUILLET.INI"));
  for (const UserRecord& u : ReadRecords<UserRecord>(b.orig + "/USERS.BBS")) {
    if (!Waiting(u)) continue;
    want.push_back("# QLET  Opening to read: QUILLET.INI");
    want.push_back("* QLET  Validated " + user::Name(u) + " using " + valpath.at(user::Level(u)) +
                   " template");
  }
  want.push_back("+ QLET End.  ");

  // Each line without its day and time: mark, then the rest after them.
  std::string text = ReadFile(b.dir + "/" + log);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  std::vector<std::string> got;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.size() > 18 && Shaped(line.substr(2, 16), "99 Aaa 99:99:99 ")) {
      line = line.substr(0, 2) + line.substr(18);
    }
    got.push_back(line);
    at = end + 2;
  }
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace quillet::testing
