// Putting back what a pass changed in one user: byte for byte where nothing
// changed since, each field the board changed since left as the board has
// it, and a user found by name only where the pass's values tell them apart.

#include "validate/revert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/fields.h"
#include "host/records.h"
#include "support/random_bytes.h"
#include "validate/journal_format.h"

namespace quillet {
namespace {

struct Records {
  UserRecord u{};
  ExtUserRecord x{};
};

// A user as a board leaves it, every byte of both records random, waiting:
// no expiry date, a comment shorter than the one the template gives.
Records Waiting(uint32_t seed) {
  Records r;
  std::string a = testing::RandomBytes(r.u.size(), seed);
  std::string b = testing::RandomBytes(r.x.size(), seed + 1);
  std::copy(a.begin(), a.end(), r.u.begin());
  std::copy(b.begin(), b.end(), r.x.begin());
  user::SetName(r.u, "J\x94rg M\x81ller");
  user::SetComment(r.u, "hi");
  user::SetExpiryDate(r.u, "00-00-00");
  return r;
}

// What a template does to it: every kind of governed field.
Records Validated(Records r) {
  user::SetComment(r.u, "Validated by the sysop");
  user::SetLevel(r.u, 20);
  user::SetExpiryDate(r.u, "03-04-27");
  user::SetCredit(r.u, user::Credit(r.u) + 500);
  user::SetAttribute(r.u, static_cast<uint8_t>(user::Attribute(r.u) ^ 0x10));
  user::SetFlags(r.u, user::Flags(r.u) ^ 0x00000003u);
  ext::SetWord162(r.x, static_cast<uint16_t>(ext::Word162(r.x) + 1));
  ext::SetBits172(r.x, ext::Bits172(r.x) ^ 0x08u);
  ext::SetLong168(r.x, 0x12345678u);
  return r;
}

// The pass's user line as the journal gives it back.
JournalUser PassLine(const Records& before, const Records& after) {
  JournalUser u;
  u.entry = 1;
  u.record = 7;
  u.name = user::Name(before.u);
  u.templateName = "NEWUSER";
  u.changes = ChangesOf(before.u, before.x, after.u, after.x);
  JournalUser read;
  EXPECT_TRUE(ParseUserLine(SplitJournalLine(UserLine(u)), &read));
  return read;
}

TEST(RevertUser, NothingChangedSinceGivesBackTheRecordsByteForByte) {
  for (uint32_t seed : {1u, 2u, 3u, 40u}) {
    Records before = Waiting(seed);
    Records after = Validated(before);
    JournalUser line = PassLine(before, after);
    Records now = after;
    UserRevert r = RevertUser(line, now.u, now.x);
    EXPECT_EQ(now.u, before.u) << seed;
    EXPECT_EQ(now.x, before.x) << seed;
    EXPECT_EQ(r.back.size(), line.changes.size());
    EXPECT_TRUE(r.left.empty());
    EXPECT_TRUE(r.waiting);
  }
}

TEST(RevertUser, WhatTheBoardChangedSinceStaysAndIsSaid) {
  Records before = Waiting(5);
  Records after = Validated(before);
  JournalUser line = PassLine(before, after);
  struct Edit {
    const char* field;
    void (*edit)(Records&);
  };
  const Edit edits[] = {
      {"credit", [](Records& r) { user::SetCredit(r.u, 900); }},
      {"comment", [](Records& r) { user::SetComment(r.u, "Moved to Berlin"); }},
      {"expiry", [](Records& r) { user::SetExpiryDate(r.u, "12-31-27"); }},
      {"ext.long168", [](Records& r) { ext::SetLong168(r.x, 7); }},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.field);
    Records now = after;
    e.edit(now);
    Records edited = now;
    UserRevert r = RevertUser(line, now.u, now.x);
    ASSERT_EQ(r.left.size(), 1u);
    EXPECT_EQ(r.left[0].field->name, e.field);
    EXPECT_TRUE(r.left[0].left);
    // The edited field as the board left it, everything else as before.
    const FieldDef& f = *r.left[0].field;
    uint8_t* rec = f.record == RecordKind::kUser ? now.u.data() : now.x.data();
    const uint8_t* was = f.record == RecordKind::kUser ? edited.u.data() : edited.x.data();
    EXPECT_TRUE(std::equal(rec + f.offset, rec + f.offset + f.width, was + f.offset));
    Records expect = before;
    uint8_t* exp = f.record == RecordKind::kUser ? expect.u.data() : expect.x.data();
    std::copy(was + f.offset, was + f.offset + f.width, exp + f.offset);
    EXPECT_EQ(now.u, expect.u);
    EXPECT_EQ(now.x, expect.x);
    // A user whose expiry date the board set since no longer waits.
    EXPECT_EQ(r.waiting, std::string(e.field) != "expiry");
  }
}

TEST(RevertUser, FlagLettersTheBoardChangedBackStayWhileThePassesGoBack) {
  Records before = Waiting(9);
  user::SetFlags(before.u, 0);
  Records after = before;
  user::SetFlags(after.u, 0x7u);  // the pass set A, B and C
  JournalUser line = PassLine(before, after);
  Records now = after;
  user::SetFlags(now.u, 0x5u | 0x100u);  // the sysop cleared B and set I since
  UserRevert r = RevertUser(line, now.u, now.x);
  // A and C go; B stays cleared and I set, as the sysop left them: B is
  // as before the pass already, neither put back nor left.
  EXPECT_EQ(user::Flags(now.u), 0x100u);
  ASSERT_EQ(r.back.size(), 1u);
  EXPECT_EQ(EncodeChange(r.back[0]), "flags=-AC");
  EXPECT_TRUE(r.left.empty());
}

TEST(RevertUser, AUserAsBeforeThePassAlreadyHasNothingPutBackOrLeft) {
  Records before = Waiting(13);
  Records after = Validated(before);
  JournalUser line = PassLine(before, after);
  Records now = before;
  user::SetCredit(now.u, 77);  // and one field neither the pass's nor as before
  UserRevert r = RevertUser(line, now.u, now.x);
  EXPECT_TRUE(r.back.empty());
  ASSERT_EQ(r.left.size(), 1u);
  EXPECT_EQ(r.left[0].field->name, "credit");
  now = before;
  r = RevertUser(line, now.u, now.x);
  EXPECT_TRUE(r.back.empty());
  EXPECT_TRUE(r.left.empty());
  EXPECT_EQ(now.u, before.u);
}

TEST(RevertChanges, AUserNoLongerAtItsRecordIsNotTouched) {
  Records before = Waiting(11);
  Records after = Validated(before);
  RevertPlan plan;
  plan.of = 1;
  plan.at[7] = PassLine(before, after);
  RevertChanges changes(plan);
  Records other = after;
  user::SetName(other.u, "Somebody Else");
  Records untouched = other;
  EXPECT_FALSE(changes.Wants(7, other.u));
  EXPECT_FALSE(changes.Wants(8, after.u));
  EXPECT_EQ(other.u, untouched.u);
  EXPECT_TRUE(changes.Wants(7, after.u));
  ASSERT_EQ(changes.missing().size(), 1u);
  std::vector<std::string> closing = changes.Closing(2);
  ASSERT_EQ(closing.size(), 1u);
  EXPECT_EQ(SplitJournalLine(closing[0]).kind, "missing");
}

}  // namespace
}  // namespace quillet
