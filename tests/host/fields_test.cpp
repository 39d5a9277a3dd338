// The table of field names: every field lies inside its record, no name
// is given twice, and whatever a template changes lies in a field dump and
// diff show, so that every tool names each change the same way.

#include "host/fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "host/records.h"

namespace quillet::testing {
namespace {

size_t RecordSize(RecordKind kind) {
  return kind == RecordKind::kUser ? kUserRecordSize : kExtUserRecordSize;
}

std::string Where(const FieldDef& f) {
  return std::string(f.name) + " at " + std::to_string(f.offset) + "+" + std::to_string(f.width);
}

struct FieldList {
  const char* name;
  std::span<const FieldDef> fields;
};

const FieldList kLists[] = {
    {"governed", GovernedFields()},
    {"named in USERS.BBS", NamedFields(RecordKind::kUser)},
    {"named in USERSPB.BBS", NamedFields(RecordKind::kExt)},
};

TEST(Fields, EveryFieldLiesInsideItsRecordWithAShapeItsKindAllows) {
  for (const FieldList& list : kLists) {
    SCOPED_TRACE(list.name);
    EXPECT_FALSE(list.fields.empty());
    for (const FieldDef& f : list.fields) {
      SCOPED_TRACE(Where(f));
      EXPECT_FALSE(f.name.empty());
      EXPECT_LE(f.offset + f.width, RecordSize(f.record));
      switch (f.kind) {
        case FieldKind::kText:
          // A length byte and room for at least one character, no more than
          // the length byte can count.
          EXPECT_GE(f.width, 2u);
          EXPECT_LE(f.width, 256u);
          break;
        case FieldKind::kLetters:
          EXPECT_EQ(f.width, 4u);
          break;
        case FieldKind::kNumber:
        case FieldKind::kHex:
        case FieldKind::kBit:
          EXPECT_TRUE(f.width == 1 || f.width == 2 || f.width == 4);
          break;
      }
      if (f.kind == FieldKind::kBit) {
        // One bit, inside the number it is a bit of.
        EXPECT_NE(f.bit, 0u);
        EXPECT_EQ(f.bit & (f.bit - 1), 0u);
        if (f.width < 4) {
          EXPECT_LT(f.bit, 1u << (8 * f.width));
        }
      } else {
        EXPECT_EQ(f.bit, 0u);
      }
    }
  }
  for (const FieldDef& f : NamedFields(RecordKind::kUser)) EXPECT_EQ(f.record, RecordKind::kUser);
  for (const FieldDef& f : NamedFields(RecordKind::kExt)) EXPECT_EQ(f.record, RecordKind::kExt);
}

// A name is one field: unique in each list, and the same bytes wherever two
// lists both give it, so that history's "credit" is diff's "credit".
TEST(Fields, NamesAreUniqueAndMeanTheSameBytesEverywhere) {
  std::map<std::string, const FieldDef*> seen;
  for (const FieldDef& f : GovernedFields()) {
    EXPECT_TRUE(seen.emplace(std::string(f.name), &f).second) << "governed twice: " << f.name;
    EXPECT_EQ(FindGovernedField(f.name), &f) << f.name;
  }
  std::set<std::string> named;
  for (RecordKind kind : {RecordKind::kUser, RecordKind::kExt}) {
    for (const FieldDef& f : NamedFields(kind)) {
      EXPECT_TRUE(named.insert(std::string(f.name)).second) << "named twice: " << f.name;
      auto it = seen.find(std::string(f.name));
      if (it == seen.end()) continue;
      const FieldDef& g = *it->second;
      EXPECT_EQ(g.record, f.record) << f.name;
      EXPECT_EQ(g.offset, f.offset) << f.name;
      EXPECT_EQ(g.width, f.width) << f.name;
      EXPECT_EQ(g.kind, f.kind) << f.name;
    }
  }
  EXPECT_EQ(FindGovernedField("name"), nullptr) << "a template never changes the name";
  EXPECT_EQ(FindGovernedField(""), nullptr);
}

// The named fields of a record never share a byte (diff would show one
// change twice), and every byte a template changes lies in one of them
// (diff would show it as a byte no field covers).
TEST(Fields, NamedFieldsCoverEveryGovernedByteOnce) {
  for (RecordKind kind : {RecordKind::kUser, RecordKind::kExt}) {
    std::vector<const FieldDef*> owner(RecordSize(kind), nullptr);
    for (const FieldDef& f : NamedFields(kind)) {
      for (size_t i = f.offset; i < f.offset + f.width && i < owner.size(); ++i) {
        EXPECT_EQ(owner[i], nullptr)
            << Where(f) << " shares byte " << i << " with " << Where(*owner[i]);
        owner[i] = &f;
      }
    }
    for (const FieldDef& g : GovernedFields()) {
      if (g.record != kind) continue;
      for (size_t i = g.offset; i < g.offset + g.width && i < owner.size(); ++i) {
        EXPECT_NE(owner[i], nullptr) << Where(g) << ": byte " << i << " is in no named field";
      }
    }
  }
}

TEST(Fields, AByteNoFieldCoversIsNamedByItsFileAndOffset) {
  EXPECT_EQ(UngovernedByteName(RecordKind::kUser, 17), "USERS.BBS byte 17 (no template field)");
  EXPECT_EQ(UngovernedByteName(RecordKind::kExt, 0), "USERSPB.BBS byte 0 (no template field)");
  EXPECT_EQ(RecordFileName(RecordKind::kUser), "USERS.BBS");
  EXPECT_EQ(RecordFileName(RecordKind::kExt), "USERSPB.BBS");
}

}  // namespace
}  // namespace quillet::testing
