/*
 * Checks how a template changes a user record and its extended record, first by calling
 * ApplyTemplate directly, then by searching a template file through the pass. The direct half is a
 * table whose rows may adjust the base records and state what should differ from the base result;
 * one test runs them and compares both records byte by byte. The switch rows are generated from
 * two smaller tables, fields and rules. The search half gives each test a fresh file of five
 * templates and the base user.
 */
#include "validate/template_apply.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "host/record_file.h"
#include "support/known_records.h"

namespace quillet::testing {
namespace {

// The base records, with the known numbers of known_records.h: the
// template adds 100 credit and 5 and 7 to words 137 and 139 of a user with
// 1000 credit and words of 1 and 2.
TemplateRecord BaseTemplate() {
  return KnownTemplate({"NEWUSER", 20, 30, "Welcome aboard"}, 7);
}

UserRecord BaseUser() {
  // The old comment has 34 characters and the template's has 14, so the byte comparison also
  // covers what becomes of the old text beyond the new.
  return KnownUser({"Test User", 10, "00-00-00", "An old comment that is rather long"}, 11);
}

ExtUserRecord BaseExt() {
  return KnownExt(11);
}

int CheckBitLines(const std::vector<std::string>& log) {
  int n = 0;
  for (const std::string& line : log) n += line.find("Function CheckBit") != std::string::npos;
  return n;
}

using Given = std::function<void(Date&, TemplateRecord&, UserRecord&, ExtUserRecord&)>;
using Want = std::function<void(UserRecord&, ExtUserRecord&)>;

// One row of the table. An empty given or want is skipped. given runs before the expected records
// are copied, and want after the base changes are written into them, so want overrides the base
// and states just the differences.
struct Change {
  std::string what;
  Given given;
  Want want;  // beyond what the base template does
  int checkBits = 0;
  std::string comment = "Welcome aboard";  // the user's comment afterwards
};

enum class Target { kAttribute, kAttribute2, kBits172 };

// A switch byte and the field it governs, as that field stands in the
// switch rows below with its bit clear and with it set: the base user's
// attribute 0x5A and attribute2 0xA5, and Bits172 0xFFFF5670 (the base
// 0x12345670 with its upper half set, so that a change to the other 30
// bits shows).
struct SwitchField {
  const char* name;
  size_t offset;
  Target target;
  uint32_t clear, set;
};

// clear and set are whole field values that differ in the governed bit: for Switch168, 0x5A
// without 0x10 is 0x4A.
constexpr SwitchField kSwitches[] = {
    {"Switch165", tmpl::kSwitch165, Target::kAttribute2, 0xA5, 0xAD},           // bit 0x08
    {"Switch166", tmpl::kSwitch166, Target::kBits172, 0xFFFF5670, 0xFFFF5672},  // bit 0x02
    {"Switch167", tmpl::kSwitch167, Target::kBits172, 0xFFFF5670, 0xFFFF5678},  // bit 0x08
    {"Switch168", tmpl::kSwitch168, Target::kAttribute, 0x4A, 0x5A},            // bit 0x10
    {"Switch169", tmpl::kSwitch169, Target::kAttribute, 0x5A, 0x7A},            // bit 0x20
    {"Switch170", tmpl::kSwitch170, Target::kAttribute, 0x5A, 0x5B},            // bit 0x01
};

// Writes the whole field, not just its bit, so the same call can set up the start value and state
// the expected one.
void Put(const SwitchField& f, uint32_t value, UserRecord& u, ExtUserRecord& x) {
  switch (f.target) {
    case Target::kAttribute:
      user::SetAttribute(u, static_cast<uint8_t>(value));
      break;
    case Target::kAttribute2:
      user::SetAttribute2(u, static_cast<uint8_t>(value));
      break;
    case Target::kBits172:
      ext::SetBits172(x, value);
      break;
  }
}

// What a switch byte does to its bit: 0 clears it, 1 sets it, 2 and above
// leave it; CheckBit runs once for 0 and 1 only.
struct SwitchRule {
  uint8_t value;
  bool before, after;
  int checkBits;
};

// Each value meets both starting states, so a clear or set that changes nothing is still seen to
// run CheckBit. 2 is the lowest value that leaves the bit, 255 the highest a byte holds.
constexpr SwitchRule kSwitchRule[] = {
    {0, false, false, 1}, {0, true, false, 1}, {1, false, true, 1},    {1, true, true, 1},
    {2, false, false, 0}, {2, true, true, 0},  {255, false, false, 0}, {255, true, true, 0},
};

std::vector<Change> Changes() {
  std::vector<Change> rows = {
      {"the base template", nullptr, nullptr},
      {"flag example: A set, B on, A off gives B only",
       [](Date&, TemplateRecord& t, UserRecord& u, ExtUserRecord&) {
         // Letter A is bit 0 in the user's flags but bit 31 in a template, so B is 0x2 for the
         // user and 0x40000000 for the template.
         user::SetFlags(u, 0x00000001);
         tmpl::SetU32(t, tmpl::kFlagsOn, 0x40000000);
         tmpl::SetU32(t, tmpl::kFlagsOff, 0x80000000);
       },
       [](UserRecord& u, ExtUserRecord& x) {
         user::SetFlags(u, 0x00000002);
         // Long164 takes the template's on flags as they stand, in template order.
         ext::SetLong164(x, 0x40000000);
       }},
      {"no flags on or off leave the flags",
       [](Date&, TemplateRecord&, UserRecord& u, ExtUserRecord&) { user::SetFlags(u, 0xA5A5A5A5); },
       nullptr},
      {"all flags on",
       [](Date&, TemplateRecord& t, UserRecord& u, ExtUserRecord&) {
         user::SetFlags(u, 0x00F00000);
         tmpl::SetU32(t, tmpl::kFlagsOn, 0xFFFFFFFF);
       },
       [](UserRecord& u, ExtUserRecord& x) {
         user::SetFlags(u, 0xFFFFFFFF);
         ext::SetLong164(x, 0xFFFFFFFF);
       }},
      {"all flags off",
       [](Date&, TemplateRecord& t, UserRecord& u, ExtUserRecord&) {
         user::SetFlags(u, 0xFFFFFFFF);
         tmpl::SetU32(t, tmpl::kFlagsOff, 0xFFFFFFFF);
       },
       [](UserRecord& u, ExtUserRecord&) { user::SetFlags(u, 0); }},
      {"a letter both on and off ends clear",
       [](Date&, TemplateRecord& t, UserRecord& u, ExtUserRecord&) {
         user::SetFlags(u, 0x80000001);                 // letters A and 6
         // On comes before off: adding 5 and 6 gives 0xC0000001, then clearing 6 leaves
         // 0x40000001. The opposite order would leave 6 set.
         tmpl::SetU32(t, tmpl::kFlagsOn, 0x00000003);   // letters 5 and 6
         tmpl::SetU32(t, tmpl::kFlagsOff, 0x00000001);  // letter 6
       },
       [](UserRecord& u, ExtUserRecord& x) {
         user::SetFlags(u, 0x40000001);  // A kept, 5 set, 6 cleared
         ext::SetLong164(x, 0x00000003);
       }},
      {"letter P: template bit 16 is user bit 15",
       [](Date&, TemplateRecord& t, UserRecord& u, ExtUserRecord&) {
         user::SetFlags(u, 0);
         // Template bit n is user bit 31 - n, here 31 - 16 = 15.
         tmpl::SetU32(t, tmpl::kFlagsOn, 0x00010000);
       },
       [](UserRecord& u, ExtUserRecord& x) {
         user::SetFlags(u, 0x00008000);
         ext::SetLong164(x, 0x00010000);
       }},
      {"credit wraps",
       [](Date&, TemplateRecord& t, UserRecord& u, ExtUserRecord&) {
         user::SetCredit(u, 0xFFFFFFFF);
         tmpl::SetU16(t, tmpl::kCreditAdd, 1);
       },
       [](UserRecord& u, ExtUserRecord&) { user::SetCredit(u, 0); }},
      {"credit add is zero-extended",
       [](Date&, TemplateRecord& t, UserRecord& u, ExtUserRecord&) {
         // 0x10001 + 0xFFFF = 0x20000. Taken as signed, 0xFFFF would be -1 and give 0x10000.
         user::SetCredit(u, 0x00010001);
         tmpl::SetU16(t, tmpl::kCreditAdd, 0xFFFF);
       },
       [](UserRecord& u, ExtUserRecord&) { user::SetCredit(u, 0x00020000); }},
      {"Word137 and Word139 wrap",
       [](Date&, TemplateRecord& t, UserRecord&, ExtUserRecord& x) {
         // In 16 bits 0xFFFF + 1 is 0 and 0xFFFE + 3 is 1; the unequal results would show the two
         // words being swapped.
         ext::SetWord137(x, 0xFFFF);
         tmpl::SetU16(t, tmpl::kWord157, 1);
         ext::SetWord139(x, 0xFFFE);
         tmpl::SetU16(t, tmpl::kWord159, 3);
       },
       [](UserRecord&, ExtUserRecord& x) {
         ext::SetWord137(x, 0);
         ext::SetWord139(x, 1);
       }},
      {"Byte163 is zero-extended into Word135",
       [](Date&, TemplateRecord& t, UserRecord&, ExtUserRecord&) {
         // Sign extension would give 0xFFFF instead.
         tmpl::SetByte(t, tmpl::kByte163, 0xFF);
       },
       [](UserRecord&, ExtUserRecord& x) { ext::SetWord135(x, 0x00FF); }},
      {"a comment of 81 bytes without NUL gives 80 characters",
       [](Date&, TemplateRecord& t, UserRecord&, ExtUserRecord&) {
         // Fills the field to its last byte, so no NUL ends the text and the limit of 80
         // characters has to.
         for (size_t i = 0; i < tmpl::kCommentWidth; ++i) t[tmpl::kComment + i] = 'C';
       },
       nullptr, 0, std::string(80, 'C')},
      {"an empty comment",
       [](Date&, TemplateRecord& t, UserRecord&, ExtUserRecord&) { t[tmpl::kComment] = 0; },
       nullptr, 0, ""},
      {"level 65535 and one day",
       [](Date&, TemplateRecord& t, UserRecord&, ExtUserRecord&) {
         tmpl::SetU16(t, tmpl::kLevel, 65535);
         tmpl::SetU16(t, tmpl::kExpireDays, 1);
       },
       [](UserRecord& u, ExtUserRecord&) {
         user::SetLevel(u, 65535);
         user::SetExpiryDate(u, "03-06-96");
       }},
      {"one day after 28 February 2000",
       [](Date& today, TemplateRecord& t, UserRecord&, ExtUserRecord&) {
         // 2000 is divisible by 400 and so a leap year; a calendar that skipped it would give
         // 03-01-00.
         today = Date{2000, 2, 28};
         tmpl::SetU16(t, tmpl::kExpireDays, 1);
       },
       [](UserRecord& u, ExtUserRecord&) { user::SetExpiryDate(u, "02-29-00"); }},
      {"the last eight template bytes go to Long164 and Long168",
       [](Date&, TemplateRecord& t, UserRecord&, ExtUserRecord&) {
         // kFlagsOn has two uses: its letters are added to the user's flags, and its unchanged
         // value becomes Long164.
         tmpl::SetU32(t, tmpl::kFlagsOn, 0x01020304);
         tmpl::SetU32(t, tmpl::kLong282, 0x05060708);
       },
       [](UserRecord& u, ExtUserRecord& x) {
         // 0x0F0F0F0F with the letters of 0x01020304 (0x20C04080 in user order).
         user::SetFlags(u, 0x2FCF4F8F);
         ext::SetLong164(x, 0x01020304);
         ext::SetLong168(x, 0x05060708);
       }},
  };

  // Every switch with every value on a clear and on a set bit; Bits172
  // keeps its other 30 bits.
  for (const SwitchField& f : kSwitches) {
    // Six fields by eight rules make 48 rows. The lambdas hold copies of f and s, since they run
    // after this function has returned.
    for (const SwitchRule& s : kSwitchRule) {
      rows.push_back(
          {std::string(f.name) + " = " + std::to_string(s.value) + " on a " +
               (s.before ? "set" : "clear") + " bit",
           [f, s](Date&, TemplateRecord& t, UserRecord& u, ExtUserRecord& x) {
             tmpl::SetByte(t, f.offset, s.value);
             // Must come before Put: for Switch166 and Switch167 Put writes the same field, and
             // setting it afterwards would undo a starting bit that is set.
             ext::SetBits172(x, 0xFFFF5670);
             Put(f, s.before ? f.set : f.clear, u, x);
           },
           [f, s](UserRecord& u, ExtUserRecord& x) { Put(f, s.after ? f.set : f.clear, u, x); },
           s.checkBits});
    }
  }
  rows.push_back({"all six switches at 1",
                  [](Date&, TemplateRecord& t, UserRecord& u, ExtUserRecord& x) {
                    // Three switches share the attribute and two share Bits172, so this row shows
                    // whether one switch's write loses another's.
                    for (const SwitchField& f : kSwitches) tmpl::SetByte(t, f.offset, 1);
                    user::SetAttribute(u, 0x4A);  // bits 0x10, 0x20 and 0x01 clear
                    user::SetAttribute2(u, 0xA5);
                    ext::SetBits172(x, 0x12345670);
                  },
                  [](UserRecord& u, ExtUserRecord& x) {
                    // 0x4A with 0x10, 0x20 and 0x01 added is 0x7B; likewise 0xA5 + 0x08 = 0xAD,
                    // and 0x70 + 0x0A = 0x7A in the low byte of Bits172.
                    user::SetAttribute(u, 0x7B);
                    user::SetAttribute2(u, 0xAD);
                    ext::SetBits172(x, 0x1234567A);
                  },
                  6});
  return rows;
}

TEST(ApplyTemplate, ChangesOnlyTheGovernedFields) {
  Harness h(6);
  for (const Change& c : Changes()) {
    SCOPED_TRACE(c.what);
    Date today{1996, 3, 5};
    TemplateRecord t = BaseTemplate();
    UserRecord u = BaseUser();
    ExtUserRecord x = BaseExt();
    // Has to run before the expected records are copied: the start values it writes must be in
    // them too, or fields the template leaves alone would differ.
    if (c.given) c.given(today, t, u, x);

    // What the base template does to any user, then the row's own.
    UserRecord wantU = u;
    ExtUserRecord wantX = x;
    user::SetComment(wantU, c.comment);
    user::SetLevel(wantU, 20);
    // 30 days after 5 March: 26 to the end of the month and 4 more.
    user::SetExpiryDate(wantU, "04-04-96");
    // 1000 + 100; the two words below are 1 + 5 and 2 + 7. A row that changes one of these start
    // values must therefore state its own result.
    user::SetCredit(wantU, 1100);
    ext::SetWord162(wantX, 0x1234);
    ext::SetWord137(wantX, 6);
    ext::SetWord139(wantX, 9);
    ext::SetWord135(wantX, 0x42);
    ext::SetLong164(wantX, 0);
    ext::SetLong168(wantX, 0xDEADBEEF);
    if (c.want) c.want(wantU, wantX);

    // The harness is shared by the rows and its log keeps the earlier lines, so a row's own are
    // counted as a difference.
    int before = CheckBitLines(h.Log());
    // -1 means the call came back without a fatal end; MissingTemplateFileIsFatal shows the other
    // case, 2.
    ASSERT_EQ(h.Run([&] { ApplyTemplate(h.log, today, t, u, x); }), -1);
    EXPECT_EQ(CheckBitLines(h.Log()) - before, c.checkBits);
    // Going over the whole record also catches a write outside the expected fields, and names its
    // byte.
    for (size_t i = 0; i < u.size(); ++i) {
      EXPECT_EQ(u[i], wantU[i]) << "user record byte " << i;
    }
    for (size_t i = 0; i < x.size(); ++i) {
      EXPECT_EQ(x[i], wantX[i]) << "extended record byte " << i;
    }
  }
}

// Validate over a template file of its own.
class ValidateTest : public ::testing::Test {
 protected:
  // The first and third names are equal once upper-cased, which tests the search order. Zero has 0
  // days, and Last stands at the end of the file.
  void SetUp() override {
    templates = {
        MakeTemplate({"NewUser", 20, 30, "First"}, 1),
        MakeTemplate({"Other", 25, 30}, 2),
        MakeTemplate({"NEWUSER", 30, 30, "Second"}, 3),
        MakeTemplate({"Zero", 35, 0}, 4),
        MakeTemplate({"Last", 40, 60}, 5),
    };
    h.tree.WriteTemplates(templates);
    h.pass.TakeUser(BaseUser(), BaseExt());
  }

  int Validate(const std::string& name) {
    return h.Run([&] { h.pass.Validate(name); });
  }
  // Relies on BaseUser and BaseExt giving equal records at each call.
  bool Unchanged() const {
    return h.pass.currentUser() == BaseUser() && h.pass.currentExtUser() == BaseExt();
  }

  // googletest builds a new fixture object for each test, so no log or console text carries over.
  Harness h;
  std::vector<TemplateRecord> templates;
};

TEST_F(ValidateTest, AppliesTheFirstTemplateOfTheName) {
  ASSERT_EQ(Validate("NEWUSER"), -1);
  EXPECT_EQ(user::Level(h.pass.currentUser()), 20);
  EXPECT_EQ(user::Comment(h.pass.currentUser()), "First");
  EXPECT_EQ(user::ExpiryDate(h.pass.currentUser()), "04-04-96");
  EXPECT_EQ(WithMark(h.Log(), '*'),
            std::vector<std::string>{"Validated Test User using NEWUSER template"});
  // Shows the level before and after, so the old 10 must be read before the template overwrites
  // it.
  EXPECT_EQ(h.con.RowText(2), " - NEWUSER template (10 \xC4\xC4> 20)");
  EXPECT_EQ(h.con.cursorColumn(), 1);
  EXPECT_EQ(h.con.cursorRow(), 3);
  EXPECT_FALSE(h.pass.templateFileOpen());

  // The next search starts at the first template again.
  h.pass.TakeUser(BaseUser(), h.pass.currentExtUser());
  // Going on from where the first search stopped would reach the third template and give "Second".
  ASSERT_EQ(Validate("NEWUSER"), -1);
  EXPECT_EQ(user::Comment(h.pass.currentUser()), "First");
}

TEST_F(ValidateTest, FindsTheLastRecord) {
  ASSERT_EQ(Validate("LAST"), -1);
  EXPECT_EQ(user::Level(h.pass.currentUser()), 40);
  // 60 days after 5 March: 26 in March, 30 in April and 4 in May.
  EXPECT_EQ(user::ExpiryDate(h.pass.currentUser()), "05-04-96");
}

TEST_F(ValidateTest, NamesAreComparedUpperCasedAndExactly) {
  // The stored name is upper-cased but the wanted one is not, so "newuser" fails. The others are a
  // prefix, a trailing blank and one letter too many.
  for (const char* name : {"newuser", "NEWUSE", "NEWUSER ", "OTHERS"}) {
    SCOPED_TRACE(name);
    h.pass.TakeUser(BaseUser(), h.pass.currentExtUser());
    ASSERT_EQ(Validate(name), -1);
    EXPECT_TRUE(Unchanged());
    // back() picks the newest message, as the log still holds those of the earlier names.
    EXPECT_EQ(WithMark(h.Log(), '!').back(), std::string("Template ") + name + " not found!");
    EXPECT_FALSE(h.pass.templateFileOpen());
  }
  EXPECT_TRUE(WithMark(h.Log(), '*').empty());
}

// A template with 0 days is found, hence no "not found!" line, but it is not applied.
TEST_F(ValidateTest, ExpireDaysZeroIsSilent) {
  ASSERT_EQ(Validate("ZERO"), -1);
  EXPECT_TRUE(Unchanged());
  std::vector<std::string> log = h.Log();
  EXPECT_TRUE(WithMark(log, '*').empty());
  EXPECT_TRUE(WithMark(log, '!').empty());
  EXPECT_EQ(h.con.RowText(2), "");
}

TEST_F(ValidateTest, EmptyNameOpensNothing) {
  // With the file gone, trying to open it would end in 2, as the next test shows, so -1 proves
  // that an empty name stops before that.
  std::remove((h.tree.systemDir() + "/TEMPLATE.PB").c_str());
  ASSERT_EQ(Validate(""), -1);
  EXPECT_TRUE(Unchanged());
  EXPECT_FALSE(h.pass.templateFileOpen());
}

TEST_F(ValidateTest, MissingTemplateFileIsFatal) {
  std::remove((h.tree.systemDir() + "/TEMPLATE.PB").c_str());
  EXPECT_EQ(Validate("NEWUSER"), 2);
}

TEST_F(ValidateTest, EmptyTemplateFileHoldsNoTemplate) {
  // Not even the template an earlier search left in the buffer.
  ASSERT_EQ(Validate("OTHER"), -1);
  // The first search applied OTHER, so the user is handed over afresh below before Unchanged can
  // tell anything.
  h.tree.WriteTemplates({});
  h.pass.TakeUser(BaseUser(), BaseExt());
  ASSERT_EQ(Validate("OTHER"), -1);
  EXPECT_TRUE(Unchanged());
  EXPECT_EQ(WithMark(h.Log(), '!').back(), "Template OTHER not found!");
}

TEST_F(ValidateTest, PartRecordAtTheEndIsNoTemplate) {
  TemplateRecord part = MakeTemplate({"PARTIAL", 50, 30}, 9);
  std::string bytes = Bytes(std::vector<TemplateRecord>{templates[1]});
  // 200 bytes are less than a template's 286, yet they include the name at its front, so the
  // fragment would match if its length were ignored.
  bytes.append(reinterpret_cast<const char*>(part.data()), 200);
  WriteFile(h.tree.systemDir() + "/TEMPLATE.PB", bytes);
  ASSERT_EQ(Validate("PARTIAL"), -1);
  EXPECT_TRUE(Unchanged());
  EXPECT_EQ(WithMark(h.Log(), '!').back(), "Template PARTIAL not found!");
  // The buffer holds the last whole template read.
  EXPECT_TRUE(h.pass.lastTemplate() == templates[1]);
}

TEST_F(ValidateTest, TemplatesBeyondOneBufferAreFoundAndKept) {
  // More templates than the file's buffer holds (256 KiB: 916 and a part),
  // with a part record at the end: the search goes on across the refill, a
  // template that straddles the buffer's end is read whole, and the last
  // whole template, which the refill brings to the front of the buffer,
  // survives the read of the part behind it.
  std::vector<TemplateRecord> many;
  // 916 templates of 286 bytes take 261976 of the buffer's 262144 bytes, so the 917th has 168
  // bytes in the first fill and 118 in the next. The level equals the index, which identifies the
  // template applied.
  for (int i = 0; i < 917; ++i) {
    many.push_back(
        MakeTemplate({std::string("T").append(std::to_string(i)), static_cast<uint16_t>(i), 30},
                     static_cast<uint32_t>(i)));
  }
  std::string bytes = Bytes(many);
  bytes.append(reinterpret_cast<const char*>(templates[0].data()), 100);
  WriteFile(h.tree.systemDir() + "/TEMPLATE.PB", bytes);
  // The first template, the last one whole in the first fill, and the one that straddles its end.
  for (int i : {0, 915, 916}) {
    SCOPED_TRACE(i);
    h.pass.TakeUser(BaseUser(), h.pass.currentExtUser());
    ASSERT_EQ(Validate(std::string("T").append(std::to_string(i))), -1);
    EXPECT_EQ(user::Level(h.pass.currentUser()), i);
    EXPECT_TRUE(h.pass.lastTemplate() == many[static_cast<size_t>(i)]);
  }
  h.pass.TakeUser(BaseUser(), BaseExt());
  // A name that is not there drives the search through the whole file to the part record.
  ASSERT_EQ(Validate("MISSING"), -1);
  EXPECT_TRUE(Unchanged());
  EXPECT_TRUE(h.pass.lastTemplate() == many.back());
}

TEST_F(ValidateTest, NameWithoutNulTakesAll61Bytes) {
  // 61 letters leave no room for a NUL, so the field's width ends the name; 60 matching letters
  // are not enough.
  TemplateRecord t = MakeTemplate({std::string(61, 'n'), 60, 30}, 6);
  h.tree.WriteTemplates({t});
  ASSERT_EQ(Validate(std::string(60, 'N')), -1);
  EXPECT_TRUE(Unchanged());
  ASSERT_EQ(Validate(std::string(61, 'N')), -1);
  EXPECT_EQ(user::Level(h.pass.currentUser()), 60);
}

}  // namespace
}  // namespace quillet::testing
