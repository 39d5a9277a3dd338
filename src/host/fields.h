#ifndef QUILLET_HOST_FIELDS_H_
#define QUILLET_HOST_FIELDS_H_

// The fields of the two user records by name: one table, so that every tool
// that shows a field (dump, diff, history, revert) and the validation
// journal call it the same. The fields a template governs are named by what
// they are; the extended record's by their type and offset, since nothing
// but the template says more of them. A byte no field covers is named by
// its file and offset.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillet {

enum class RecordKind { kUser, kExt };

enum class FieldKind {
  kText,     // length-prefixed text; `width` is its length byte and its room
  kNumber,   // an unsigned number of `width` bytes, shown in decimal
  kHex,      // an unsigned number of `width` bytes, shown as 0x and hex digits
  kBit,      // one bit (`bit`) of a number of `width` bytes: 0 or 1
  kLetters,  // the 32 letter flags of a user (bit 0 is A)
};

struct FieldDef {
  std::string_view name;
  RecordKind record;
  size_t offset;
  size_t width;
  FieldKind kind;
  uint32_t bit = 0;  // kBit only
};

// Every field a template governs, in the order it changes them: the user
// record's, then the extended record's. A switched bit is a field of its
// own, so that one bit can be put back while the board's other bits stay.
std::span<const FieldDef> GovernedFields();
// The fields dump and diff show of one record, whole bytes: the governed
// ones (an attribute byte as one number) and the user's name.
std::span<const FieldDef> NamedFields(RecordKind record);
// The governed field called `name`, or nullptr.
const FieldDef* FindGovernedField(std::string_view name);

// The file a record kind lives in: "USERS.BBS" or "USERSPB.BBS".
std::string_view RecordFileName(RecordKind record);
// A byte that no named field covers: "USERS.BBS byte 17 (no template field)".
std::string UngovernedByteName(RecordKind record, size_t offset);

// The field's value in `rec` as a number (kText: its length byte).
uint32_t FieldNumber(const FieldDef& f, const uint8_t* rec);
// Sets the field's number in `rec`, every other bit and byte as it was.
void SetFieldNumber(const FieldDef& f, uint8_t* rec, uint32_t v);
// The field's value as shown: a text's characters as they are in the
// record (code page 437 bytes, cut to its room), a number in decimal or
// hex, a bit as 0 or 1, flags as 32 letters with "-" for those not set.
std::string FieldValueText(const FieldDef& f, const uint8_t* rec);

}  // namespace quillet

#endif  // QUILLET_HOST_FIELDS_H_
