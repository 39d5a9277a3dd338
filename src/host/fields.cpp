/*
 * Turns one field of a raw user record into a number or text and back, driven by constant tables
 * that give each field's offset, width and kind. A caller picks a descriptor from a table or looks
 * it up by name, then passes it along with a record buffer to the functions that read, set or
 * print it. Nothing here checks the buffer, so it must be a whole record of the kind the
 * descriptor names. No state is kept between calls, and the tables are never changed.
 */
#include "host/fields.h"

#include <algorithm>
#include <cstdio>

#include "host/flags.h"
#include "host/records.h"

namespace quillet {

namespace {

using enum RecordKind;
using enum FieldKind;

// clang-format off
constexpr FieldDef kGoverned[] = {
  {"comment",         kUser, user::kComment,    1 + user::kCommentMax,    kText},
  {"level",           kUser, user::kLevel,      2,                        kNumber},
  {"expiry",          kUser, user::kExpiryDate, 1 + user::kExpiryDateMax, kText},
  {"credit",          kUser, user::kCredit,     4,                        kNumber},
  {"attribute2.bit3", kUser, user::kAttribute2, 1,                        kBit, 0x08},
  {"attribute.bit4",  kUser, user::kAttribute,  1,                        kBit, 0x10},
  {"attribute.bit5",  kUser, user::kAttribute,  1,                        kBit, 0x20},
  {"attribute.bit0",  kUser, user::kAttribute,  1,                        kBit, 0x01},
  {"flags",           kUser, user::kFlags,      4,                        kLetters},
  {"ext.word162",     kExt,  ext::kWord162,     2,                        kNumber},
  {"ext.word137",     kExt,  ext::kWord137,     2,                        kNumber},
  {"ext.word139",     kExt,  ext::kWord139,     2,                        kNumber},
  {"ext.word135",     kExt,  ext::kWord135,     2,                        kNumber},
  {"ext.bits172.bit1", kExt, ext::kBits172,     4,                        kBit, 0x02},
  {"ext.bits172.bit3", kExt, ext::kBits172,     4,                        kBit, 0x08},
  {"ext.long164",     kExt,  ext::kLong164,     4,                        kHex},
  {"ext.long168",     kExt,  ext::kLong168,     4,                        kHex},
};

constexpr FieldDef kUserNamed[] = {
  {"name",       kUser, user::kName,       1 + user::kNameMax,       kText},
  {"comment",    kUser, user::kComment,    1 + user::kCommentMax,    kText},
  {"attribute",  kUser, user::kAttribute,  1,                        kHex},
  {"attribute2", kUser, user::kAttribute2, 1,                        kHex},
  {"flags",      kUser, user::kFlags,      4,                        kLetters},
  {"credit",     kUser, user::kCredit,     4,                        kNumber},
  {"level",      kUser, user::kLevel,      2,                        kNumber},
  {"expiry",     kUser, user::kExpiryDate, 1 + user::kExpiryDateMax, kText},
};

constexpr FieldDef kExtNamed[] = {
  {"ext.word135", kExt, ext::kWord135, 2, kNumber},
  {"ext.word137", kExt, ext::kWord137, 2, kNumber},
  {"ext.word139", kExt, ext::kWord139, 2, kNumber},
  {"ext.word162", kExt, ext::kWord162, 2, kNumber},
  {"ext.long164", kExt, ext::kLong164, 4, kHex},
  {"ext.long168", kExt, ext::kLong168, 4, kHex},
  {"ext.bits172", kExt, ext::kBits172, 4, kHex},
};
// clang-format on

uint32_t Raw(const uint8_t* rec, size_t off, size_t width) {
  // Every width other than 1 or 2 reads four bytes, so text fields, whose width is their room,
  // must be handled before coming here.
  if (width == 1) return rec[off];
  if (width == 2) return field::GetU16(rec, off);
  return field::GetU32(rec, off);
}

}  // namespace

std::span<const FieldDef> GovernedFields() {
  return kGoverned;
}

std::span<const FieldDef> NamedFields(RecordKind record) {
  if (record == kUser) return kUserNamed;
  return kExtNamed;
}

const FieldDef* FindGovernedField(std::string_view name) {
  for (const FieldDef& f : kGoverned) {
    // The match is exact, letter case included, and a whole-byte name such as "attribute" finds
    // nothing because this table holds only its separate bits. The pointer leads into the constant
    // table, so it stays valid and is not the caller's to free.
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::string_view RecordFileName(RecordKind record) {
  return record == kUser ? "USERS.BBS" : "USERSPB.BBS";
}

std::string UngovernedByteName(RecordKind record, size_t offset) {
  return std::string(RecordFileName(record)) + " byte " + std::to_string(offset) +
         " (no template field)";
}

uint32_t FieldNumber(const FieldDef& f, const uint8_t* rec) {
  // The length byte is returned as stored, even when it claims more than the field can hold; only
  // FieldValueText cuts it.
  if (f.kind == kText) return rec[f.offset];
  uint32_t v = Raw(rec, f.offset, f.width);
  // The whole number is masked and reduced to 0 or 1, so 0x0A with bit 0x08 gives 1, not 8.
  if (f.kind == kBit) return (v & f.bit) != 0 ? 1 : 0;
  return v;
}

void SetFieldNumber(const FieldDef& f, uint8_t* rec, uint32_t v) {
  if (f.kind == kBit) {
    // The neighbouring bits are read first so that the write below puts them back: clearing bit
    // 0x02 in 0x0A stores 0x08. Any nonzero value sets the bit.
    uint32_t whole = Raw(rec, f.offset, f.width);
    v = v != 0 ? (whole | f.bit) : (whole & ~f.bit);
  }
  if (f.width == 1) {
    rec[f.offset] = static_cast<uint8_t>(v);
  } else if (f.width == 2) {
    // Higher bits are dropped without an error: 70000 is stored as 4464.
    field::PutU16(rec, f.offset, static_cast<uint16_t>(v));
  } else {
    field::PutU32(rec, f.offset, v);
  }
}

std::string FieldValueText(const FieldDef& f, const uint8_t* rec) {
  switch (f.kind) {
    case kText: {
      // A length byte that claims more than the room is cut to it.
      size_t n = std::min<size_t>(rec[f.offset], f.width - 1);
      return std::string(reinterpret_cast<const char*>(rec + f.offset + 1), n);
    }
    case kNumber:
    case kBit:
      return std::to_string(FieldNumber(f, rec));
    case kHex: {
      char buf[16];
      // Hex fields wider than one byte are padded to eight digits, so 10 shows as 0x0A or
      // 0x0000000A.
      std::snprintf(buf, sizeof buf, f.width == 1 ? "0x%02X" : "0x%08X", FieldNumber(f, rec));
      return buf;
    }
    case kLetters: {
      // Only this copy is reversed, the record stays as it is. FlagsToText expects A in the top
      // bit, so a stored 0x00000001 becomes 0x80000000 and prints as "A" and 31 dashes.
      uint32_t v = FieldNumber(f, rec);
      ReverseFlags(v);  // user order is template order reversed
      return FlagsToText(v);
    }
  }
  return {};
}

}  // namespace quillet
