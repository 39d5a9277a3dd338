// The comparison diff and preview show: each named field that differs by
// the name the field table gives it, each byte no field covers by its file
// and offset, and the counts.

#include "bbsfile/compare.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/fields.h"
#include "host/records.h"
#include "platform/env.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

using bbsfile::CompareUserBases;
using bbsfile::UserBasePaths;

// One user of known content in both records; B is A with one case's change.
struct OneUser {
  // Both records start as zeros, and the cases rely on it: a byte no setter touches reads 0x00 on
  // both sides, so u.user[300] = 0x41 is expected as "0x00 -> 0x41".
  UserRecord user{};
  ExtUserRecord ext{};
  OneUser() {
    user::SetName(user, "Ann Able");
    user::SetComment(user, "Hi");
    user::SetAttribute(user, 0x01);
    user::SetFlags(user, 0x00000001u);  // A
    user::SetCredit(user, 100);
    user::SetLevel(user, 10);
    user::SetExpiryDate(user, "00-00-00");
    // The four words get different values, so a line that took its old value from a neighbouring
    // word would not match. ext.long164 and ext.bits172 stay zero and are expected as 0x00000000
    // on the old side.
    field::PutU16(ext.data(), ext::kWord135, 1);
    field::PutU16(ext.data(), ext::kWord137, 2);
    field::PutU16(ext.data(), ext::kWord139, 3);
    field::PutU16(ext.data(), ext::kWord162, 4);
    field::PutU32(ext.data(), ext::kLong168, 0x10u);
  }
};

struct DiffLineCase {
  // Serves both as the trace label and as the entry in the covered set, so for a named field it
  // must be spelled exactly as the field table spells it.
  const char* field;  // the field changed, or what else is
  std::function<void(OneUser&)> change;
  std::vector<std::string> lines;  // each a whole line of the output
  // The total over both files, including bytes that are summed up instead of shown. A change
  // behind a text's length lies inside a named field and leaves this at 0.
  uint64_t unnamedBytes;
  // It is searched for as a plain piece of the output, without line ends around it; empty means
  // there is nothing to check.
  std::string notShown = "";  // a line that must not be there
};

// Flags are expected as 32 places, a letter for a set bit and a dash for a clear one: 0x00000001
// gives A and 31 dashes, 0x00000003 gives AB and 30.
const std::string kFlagsA = "A" + std::string(31, '-');
const std::string kFlagsAB = "AB" + std::string(30, '-');
// Users count from 1 here, and the name is that of side A: the name case changes B's, yet its line
// still starts with Ann Able.
const std::string kWho = "user 1 (Ann Able): ";

template <typename Record>
std::string RecordBytes(const Record& r) {
  // The length is passed along because the records hold zero bytes; without it the string would
  // end at the first one.
  return std::string(reinterpret_cast<const char*>(r.data()), r.size());
}

// Writes each side as a pair of one-record files, runs the comparison over them and returns its
// text. The files are called A and B while the expected lines say USERS.BBS and USERSPB.BBS, so
// those names do not come from the paths.
std::string Compared(const OneUser& a, const OneUser& b, bool* differ) {
  TempDir dir;
  WriteFile(dir / "A.BBS", RecordBytes(a.user));
  WriteFile(dir / "A.PB", RecordBytes(a.ext));
  WriteFile(dir / "B.BBS", RecordBytes(b.user));
  WriteFile(dir / "B.PB", RecordBytes(b.ext));
  auto env = NewSystemEnv("", dir.path());
  std::ostringstream out;
  *differ = CompareUserBases(*env, UserBasePaths{dir / "A.BBS", dir / "A.PB"},
                             UserBasePaths{dir / "B.BBS", dir / "B.PB"}, out, false);
  return out.str();
}

TEST(CompareUserBases, ShowsEachFieldByItsNameAndEachOtherByteByItsPlace) {
  const DiffLineCase cases[] = {
      // The name's glyphs: 0x94 is ö in code page 437.
      {"name",
       [](OneUser& u) { user::SetName(u.user, "Ann B\x94hm"); },
       {kWho + "name \"Ann Able\" -> \"Ann B\u00F6hm\""},
       0},
      {"comment",
       [](OneUser& u) { user::SetComment(u.user, "Welcome"); },
       {kWho + "comment \"Hi\" -> \"Welcome\""},
       0},
      {"attribute",
       [](OneUser& u) { user::SetAttribute(u.user, 0x31); },
       {kWho + "attribute 0x01 -> 0x31"},
       0},
      {"attribute2",
       [](OneUser& u) { user::SetAttribute2(u.user, 0x08); },
       {kWho + "attribute2 0x00 -> 0x08"},
       0},
      {"flags",
       [](OneUser& u) { user::SetFlags(u.user, 0x00000003u); },
       {kWho + "flags " + kFlagsA + " -> " + kFlagsAB},
       0},
      {"credit", [](OneUser& u) { user::SetCredit(u.user, 600); }, {kWho + "credit 100 -> 600"}, 0},
      {"level", [](OneUser& u) { user::SetLevel(u.user, 20); }, {kWho + "level 10 -> 20"}, 0},
      {"expiry",
       [](OneUser& u) { user::SetExpiryDate(u.user, "04-03-27"); },
       {kWho + "expiry \"00-00-00\" -> \"04-03-27\""},
       0},
      {"ext.word135",
       [](OneUser& u) { field::PutU16(u.ext.data(), ext::kWord135, 135); },
       {kWho + "ext.word135 1 -> 135"},
       0},
      {"ext.word137",
       [](OneUser& u) { field::PutU16(u.ext.data(), ext::kWord137, 65535); },
       {kWho + "ext.word137 2 -> 65535"},
       0},
      {"ext.word139",
       [](OneUser& u) { field::PutU16(u.ext.data(), ext::kWord139, 0); },
       {kWho + "ext.word139 3 -> 0"},
       0},
      {"ext.word162",
       [](OneUser& u) { field::PutU16(u.ext.data(), ext::kWord162, 5); },
       {kWho + "ext.word162 4 -> 5"},
       0},
      {"ext.long164",
       [](OneUser& u) { field::PutU32(u.ext.data(), ext::kLong164, 0x80000000u); },
       {kWho + "ext.long164 0x00000000 -> 0x80000000"},
       0},
      {"ext.long168",
       [](OneUser& u) { field::PutU32(u.ext.data(), ext::kLong168, 0x0000ABCDu); },
       {kWho + "ext.long168 0x00000010 -> 0x0000ABCD"},
       0},
      {"ext.bits172",
       [](OneUser& u) { field::PutU32(u.ext.data(), ext::kBits172, 0x0000000Au); },
       {kWho + "ext.bits172 0x00000000 -> 0x0000000A"},
       0},
      // The bytes behind a text's length: the value is the same.
      {"comment",
       [](OneUser& u) { u.user[user::kComment + 1 + 5] = 'x'; },
       {kWho + "comment \"Hi\" kept, but 1 bytes behind its length differ"},
       0},
      {"a byte no field covers",
       [](OneUser& u) { u.user[300] = 0x41; },
       {kWho + "USERS.BBS byte 300 (no template field) 0x00 -> 0x41"},
       1},
      {"an extended byte no field covers",
       [](OneUser& u) { u.ext[kExtUserRecordSize - 1] = 0xFF; },
       {kWho + "USERSPB.BBS byte 710 (no template field) 0x00 -> 0xFF"},
       1},
      // Past eight bytes, the rest are counted.
      {"ten bytes no field covers",
       [](OneUser& u) {
         // Bytes 256 to 265: the eight shown end at 263, so 264 and 265 become the "2 more bytes",
         // while the total stays 10.
         for (size_t i = 256; i < 266; ++i) u.user[i] = 0x01;
       },
       {kWho + "USERS.BBS byte 256 (no template field) 0x00 -> 0x01",
        kWho + "USERS.BBS byte 263 (no template field) 0x00 -> 0x01",
        kWho + "... and 2 more bytes of USERS.BBS (no template field)"},
       10,
       kWho + "USERS.BBS byte 264 (no template field) 0x00 -> 0x01"},
  };
  std::set<std::string> covered;
  for (const DiffLineCase& c : cases) {
    SCOPED_TRACE(c.field);
    covered.insert(c.field);
    // A fresh pair per case keeps one case's change out of the next; b alone is changed, so the
    // old values are those of the constructor.
    OneUser a, b;
    c.change(b);
    bool differ = false;
    // The newline put in front lets the very first line of the output match too, since the
    // searches below want a line end on both sides.
    const std::string out = std::string(1, '\n').append(Compared(a, b, &differ));
    EXPECT_TRUE(differ);
    for (const std::string& line : c.lines) {
      EXPECT_NE(out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << out;
    }
    // The guard is needed because find returns 0 for an empty string, which would fail the cases
    // that leave notShown out.
    if (!c.notShown.empty()) {
      EXPECT_EQ(out.find(c.notShown), std::string::npos) << out;
    }
    // Users are counted here, not differences: the case with ten changed bytes still expects 1.
    EXPECT_NE(out.find("\nusers with differences: 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nbytes differing outside the named fields: " +
                       std::to_string(c.unnamedBytes) + "\n"),
              std::string::npos)
        << out;
  }
  // Every field diff names has its case above.
  for (RecordKind kind : {RecordKind::kUser, RecordKind::kExt}) {
    // Ties the cases to the field table: a field added there fails here until a case of that name
    // exists. The two comment cases make one entry in the set, and labels that name no field do no
    // harm.
    for (const FieldDef& f : NamedFields(kind)) {
      EXPECT_TRUE(covered.count(std::string(f.name))) << f.name << " has no case";
    }
  }
}

}  // namespace
}  // namespace quillet::testing
