// The journal's lines: every kind of field change read back as written,
// record texts kept byte for byte, and lines that are not the journal's
// refused rather than half read.

#include "validate/journal_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fields.h"
#include "host/records.h"

namespace quillet {
namespace {

// The name must be a governed field's, since the pointer is dereferenced right after the check.
// The result is a reference to the looked-up definition itself, not a copy, which lets the tests
// compare fields by address.
const FieldDef& Field(std::string_view name) {
  const FieldDef* f = FindGovernedField(name);
  EXPECT_NE(f, nullptr) << name;
  return *f;
}

// Two records that differ in one field; the change found, written, read.
struct Case {
  const char* what;
  const char* field;
  // Runs on records that are all zero, so whatever it leaves alone has the old value 0.
  void (*before)(UserRecord&, ExtUserRecord&);
  // Runs on a copy of what `before` made, so it needs to set only the field that changes.
  void (*after)(UserRecord&, ExtUserRecord&);
  // Used in both directions: the encoder must produce exactly this text, and the parser must
  // accept it.
  const char* text;  // the change as written
};

// For cases whose old value is that of a zeroed record, such as the 0 in "ext.word137=0>65535".
void Nothing(UserRecord&, ExtUserRecord&) {}

// In the flags case bit 2 (C) goes and bits 0 and 1 (A and B) come, while bit 31 is set on both
// sides and so is not named: "+AB-C". The attribute goes from 0xE1 to 0xF1, which differ only in
// 0x10, bit 4. Letters of code page 437 are written as UTF-8: byte 0x94 becomes C3 B6.
const Case kCases[] = {
    {"a level", "level", [](UserRecord& u, ExtUserRecord&) { user::SetLevel(u, 5); },
     [](UserRecord& u, ExtUserRecord&) { user::SetLevel(u, 20); }, "level=5>20"},
    {"a credit that wrapped", "credit",
     [](UserRecord& u, ExtUserRecord&) { user::SetCredit(u, 0xFFFFFFFFu); },
     [](UserRecord& u, ExtUserRecord&) { user::SetCredit(u, 99); }, "credit=4294967295>99"},
    {"a comment with quotes, a backslash and letters of code page 437", "comment",
     [](UserRecord& u, ExtUserRecord&) { user::SetComment(u, "Say \"hi\" \\ J\x94rg"); },
     [](UserRecord& u, ExtUserRecord&) { user::SetComment(u, "ok"); },
     "comment=\"Say \\\"hi\\\" \\\\ J\xC3\xB6rg\">\"ok\""},
    {"a longer comment over bytes that were not NUL", "comment",
     [](UserRecord& u, ExtUserRecord&) {
       // The byte at kComment stays 0, so the old text reads as empty although three bytes follow
       // it. The new text "abc" covers just those three, so the change carries them after a plus
       // sign, with NUL as \0 and 0x01 as the UTF-8 of its code page 437 glyph.
       u[user::kComment + 1] = 'x';
       u[user::kComment + 2] = 0;
       u[user::kComment + 3] = '\x01';
     },
     [](UserRecord& u, ExtUserRecord&) { user::SetComment(u, "abc"); },
     "comment=\"\"+\"x\\0\xE2\x98\xBA\">\"abc\""},
    {"an expiry date", "expiry",
     [](UserRecord& u, ExtUserRecord&) { user::SetExpiryDate(u, "00-00-00"); },
     [](UserRecord& u, ExtUserRecord&) { user::SetExpiryDate(u, "03-04-27"); },
     "expiry=\"00-00-00\">\"03-04-27\""},
    {"letters set and cleared", "flags",
     [](UserRecord& u, ExtUserRecord&) { user::SetFlags(u, 0x4u | 0x80000000u); },
     [](UserRecord& u, ExtUserRecord&) { user::SetFlags(u, 0x3u | 0x80000000u); }, "flags=+AB-C"},
    {"one bit of the attribute byte, the others as they were", "attribute.bit4",
     [](UserRecord& u, ExtUserRecord&) { user::SetAttribute(u, 0xE1); },
     [](UserRecord& u, ExtUserRecord&) { user::SetAttribute(u, 0xF1); }, "attribute.bit4=0>1"},
    {"an extended word", "ext.word137", Nothing,
     [](UserRecord&, ExtUserRecord& x) { ext::SetWord137(x, 65535); }, "ext.word137=0>65535"},
    {"an extended long in hex", "ext.long164", Nothing,
     [](UserRecord&, ExtUserRecord& x) { ext::SetLong164(x, 0x80000001u); },
     "ext.long164=0x00000000>0x80000001"},
    {"a bit of the extended bit set", "ext.bits172.bit3",
     [](UserRecord&, ExtUserRecord& x) { ext::SetBits172(x, 0xFFFFFFFFu); },
     [](UserRecord&, ExtUserRecord& x) { ext::SetBits172(x, 0xFFFFFFF7u); },
     "ext.bits172.bit3=1>0"},
};

TEST(JournalFormat, EachKindOfChangeIsWrittenAndReadBack) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    UserRecord u0{}, u1{};
    ExtUserRecord x0{}, x1{};
    c.before(u0, x0);
    // Copied only after `before` has run, so the two pairs differ by nothing but what `after`
    // does.
    u1 = u0;
    x1 = x0;
    c.after(u1, x1);
    const FieldDef& f = Field(c.field);
    // The field's record kind decides which pair is compared; the other pair plays no part in
    // finding the change.
    bool inUser = f.record == RecordKind::kUser;
    FieldChange change;
    ASSERT_TRUE(
        ChangeOf(f, inUser ? u0.data() : x0.data(), inUser ? u1.data() : x1.data(), &change));
    EXPECT_EQ(EncodeChange(change), c.text);
    FieldChange read;
    ASSERT_TRUE(ParseChange(c.text, &read));
    // Compares addresses: parsing must find the very definition the change was made from.
    EXPECT_EQ(read.field, &f);
    EXPECT_EQ(EncodeChange(read), c.text);
    EXPECT_EQ(read.oldText, change.oldText);
    EXPECT_EQ(read.newText, change.newText);
    EXPECT_EQ(read.hidden, change.hidden);
    EXPECT_EQ(read.mask, change.mask);
    // Every other governed field is as it was.
    for (const FieldDef& other : GovernedFields()) {
      // Fields that start at the same offset, as bits of one value do, are passed over; those
      // elsewhere must report no change.
      if (&other == &f || other.offset == f.offset) continue;
      bool otherUser = other.record == RecordKind::kUser;
      FieldChange none;
      EXPECT_FALSE(ChangeOf(other, otherUser ? u0.data() : x0.data(),
                            otherUser ? u1.data() : x1.data(), &none))
          << other.name;
    }
  }
}

TEST(JournalFormat, EveryByteOfARecordTextComesBackAsItWas) {
  std::string all;
  // The counter is an int because an 8-bit one could never reach 256 and end the loop.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (bool quoted : {false, true}) {
    std::string text = JournalText(all, quoted);
    // A tab separates the parts of a journal line and a newline ends it, so neither may appear raw
    // in a text.
    EXPECT_EQ(text.find('\t'), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    std::string back;
    ASSERT_TRUE(DosFromJournalText(text, &back));
    EXPECT_EQ(back, all);
  }
}

TEST(JournalFormat, LinesAndChangesThatAreNotTheJournalsAreRefused) {
  // Each is wrong in its own way: a missing new value or closing quote, a number out of range, an
  // unknown field, no flag letters, a letter both set and cleared, a long without its 0x, a text
  // without quotes, an unknown escape.
  const char* changes[] = {
      "level=5",           "level=5>70000",         "nofield=1>2",
      "comment=\"a>\"b\"", "comment=\"a\"",         "flags=",
      "flags=+A-A",        "attribute.bit4=0>2",    "ext.long164=12>13",
      "credit=-1>2",       "expiry=\"00-00-00\">x", "comment=\"\\q\">\"\"",
  };
  for (const char* c : changes) {
    FieldChange read;
    EXPECT_FALSE(ParseChange(c, &read)) << c;
  }
  JournalUser u;
  // Too few parts, then an entry number that is no number, then a line of another kind; the whole
  // line after them shows that the parser does accept a good one.
  EXPECT_FALSE(ParseUserLine(SplitJournalLine("user\t1\t2"), &u));
  EXPECT_FALSE(ParseUserLine(SplitJournalLine("user\tx\t2\tAnn\tT"), &u));
  EXPECT_FALSE(ParseUserLine(SplitJournalLine("back\t1\t2\tAnn\t1\t2"), &u));
  EXPECT_TRUE(ParseUserLine(SplitJournalLine("user\t1\t2\tAnn\tT\tlevel=1>2"), &u));
  EXPECT_EQ(u.record, 2u);
  EXPECT_EQ(u.changes.size(), 1u);
  TemplateRecord t{};
  std::string name;
  // Four hex digits give two bytes, far fewer than a template record holds.
  EXPECT_FALSE(ParseTemplateLine(SplitJournalLine("template\t1\tT\t00ff"), &name, &t));
}

TEST(JournalFormat, AUserLineAndABackLineComeBackWhole) {
  JournalUser u;
  u.entry = 12;
  u.record = 4711;
  u.name = "J\x94rg M\x81ller";
  u.templateName = "NEWUSER";
  FieldChange c;
  ASSERT_TRUE(ParseChange("level=5>20", &c));
  u.changes.push_back(c);
  ASSERT_TRUE(ParseChange("flags=+AB", &c));
  u.changes.push_back(c);
  JournalUser read;
  ASSERT_TRUE(ParseUserLine(SplitJournalLine(UserLine(u)), &read));
  EXPECT_EQ(read.entry, 12u);
  EXPECT_EQ(read.name, u.name);
  EXPECT_EQ(read.templateName, "NEWUSER");
  // Covers what is not compared singly, the record number and both changes, by writing the line
  // again.
  EXPECT_EQ(UserLine(read), UserLine(u));

  // The same user now serves as a back line, which also carries these two numbers.
  u.of = 9;
  u.passRecord = 4712;
  // Only the second change is marked, so the mark has to come back on the right one.
  u.changes[1].left = true;
  // `read` still holds the user line's two changes; the parser must replace them, as added ones
  // would show when the line is written again.
  ASSERT_TRUE(ParseBackLine(SplitJournalLine(BackLine(u)), &read));
  EXPECT_EQ(read.of, 9u);
  EXPECT_EQ(read.passRecord, 4712u);
  EXPECT_TRUE(read.changes[1].left);
  EXPECT_EQ(BackLine(read), BackLine(u));

  TemplateRecord t{};
  tmpl::SetName(t, "NEWUSER");
  // A byte other than zero well past the name, so the comparison shows that the record's later
  // bytes are kept too.
  t[285] = 0xAB;
  TemplateRecord back{};
  std::string name;
  ASSERT_TRUE(ParseTemplateLine(SplitJournalLine(TemplateLine(3, "NEWUSER", t)), &name, &back));
  EXPECT_EQ(back, t);
  EXPECT_EQ(name, "NEWUSER");
}

}  // namespace
}  // namespace quillet
