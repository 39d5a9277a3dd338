#ifndef QUILLET_HOST_RECORDS_H_
#define QUILLET_HOST_RECORDS_H_

// The host's four record layouts: the one place that knows their sizes and
// the offset, width and encoding of every field the program reads or writes.
// A record is a byte buffer; accessors change only the bytes of their field,
// so every byte no accessor names is carried through unchanged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

inline constexpr size_t kUserRecordSize = 1016;
inline constexpr size_t kExtUserRecordSize = 711;
inline constexpr size_t kTemplateRecordSize = 286;
inline constexpr size_t kConfigRecordSize = 2000;

using UserRecord = std::array<uint8_t, kUserRecordSize>;
using ExtUserRecord = std::array<uint8_t, kExtUserRecordSize>;
using TemplateRecord = std::array<uint8_t, kTemplateRecordSize>;
using ConfigRecord = std::array<uint8_t, kConfigRecordSize>;

// Field encodings.
namespace field {

inline uint16_t GetU16(const uint8_t* rec, size_t off) {
  return static_cast<uint16_t>(rec[off] | (rec[off + 1] << 8));
}
inline void PutU16(uint8_t* rec, size_t off, uint16_t v) {
  rec[off] = static_cast<uint8_t>(v);
  rec[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline uint32_t GetU32(const uint8_t* rec, size_t off) {
  return static_cast<uint32_t>(rec[off]) | (static_cast<uint32_t>(rec[off + 1]) << 8) |
         (static_cast<uint32_t>(rec[off + 2]) << 16) | (static_cast<uint32_t>(rec[off + 3]) << 24);
}
inline void PutU32(uint8_t* rec, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) rec[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Length-prefixed text: the length byte, then that many characters. A
// damaged length byte may claim more than the field holds; the characters
// then run on into the following bytes, but never past the record's end.
inline std::string_view ViewPascal(const uint8_t* rec, size_t recSize, size_t off) {
  size_t n = rec[off];
  if (n > recSize - off - 1) n = recSize - off - 1;
  return std::string_view(reinterpret_cast<const char*>(rec + off + 1), n);
}
inline std::string GetPascal(const uint8_t* rec, size_t recSize, size_t off) {
  return std::string(ViewPascal(rec, recSize, off));
}
// Stores at most `max` characters; bytes behind the new length keep their value.
inline void PutPascal(uint8_t* rec, size_t off, size_t max, std::string_view v) {
  if (v.size() > max) v = v.substr(0, max);
  rec[off] = static_cast<uint8_t>(v.size());
  for (size_t i = 0; i < v.size(); ++i) rec[off + 1 + i] = static_cast<uint8_t>(v[i]);
}
// NUL-terminated text in a fixed width: up to the first NUL, or all of it.
// (Put: the value cut to `width`, then NUL bytes up to the width.)
inline void PutZ(uint8_t* rec, size_t off, size_t width, std::string_view v) {
  for (size_t i = 0; i < width; ++i) rec[off + i] = i < v.size() ? static_cast<uint8_t>(v[i]) : 0;
}
inline std::string GetZ(const uint8_t* rec, size_t off, size_t width) {
  size_t n = 0;
  while (n < width && rec[off + n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(rec + off), n);
}

}  // namespace field

// USERS.BBS, 1016 bytes a record.
namespace user {
inline constexpr size_t kName = 0;  // length-prefixed; the length byte says how far
inline constexpr size_t kComment = 302, kCommentMax = 80;
inline constexpr size_t kAttribute = 434;
inline constexpr size_t kAttribute2 = 435;
inline constexpr size_t kFlags = 436;
inline constexpr size_t kCredit = 440;
inline constexpr size_t kLevel = 450;
inline constexpr size_t kExpiryDate = 905, kExpiryDateMax = 8;

inline constexpr size_t kNameMax = 255;  // the length byte allows no more
inline std::string Name(const UserRecord& r) {
  return field::GetPascal(r.data(), r.size(), kName);
}
// Views into the record, for the per-record loop: valid while it is unchanged.
inline std::string_view NameView(const UserRecord& r) {
  return field::ViewPascal(r.data(), r.size(), kName);
}
inline std::string_view CommentView(const UserRecord& r) {
  return field::ViewPascal(r.data(), r.size(), kComment);
}
inline std::string_view ExpiryDateView(const UserRecord& r) {
  return field::ViewPascal(r.data(), r.size(), kExpiryDate);
}
inline void SetName(UserRecord& r, std::string_view v) {
  field::PutPascal(r.data(), kName, kNameMax, v);
}
inline std::string Comment(const UserRecord& r) {
  return field::GetPascal(r.data(), r.size(), kComment);
}
inline void SetComment(UserRecord& r, std::string_view v) {
  field::PutPascal(r.data(), kComment, kCommentMax, v);
}
inline uint8_t Attribute(const UserRecord& r) {
  return r[kAttribute];
}
inline void SetAttribute(UserRecord& r, uint8_t v) {
  r[kAttribute] = v;
}
inline uint8_t Attribute2(const UserRecord& r) {
  return r[kAttribute2];
}
inline void SetAttribute2(UserRecord& r, uint8_t v) {
  r[kAttribute2] = v;
}
inline uint32_t Flags(const UserRecord& r) {
  return field::GetU32(r.data(), kFlags);
}
inline void SetFlags(UserRecord& r, uint32_t v) {
  field::PutU32(r.data(), kFlags, v);
}
inline uint32_t Credit(const UserRecord& r) {
  return field::GetU32(r.data(), kCredit);
}
inline void SetCredit(UserRecord& r, uint32_t v) {
  field::PutU32(r.data(), kCredit, v);
}
inline uint16_t Level(const UserRecord& r) {
  return field::GetU16(r.data(), kLevel);
}
inline void SetLevel(UserRecord& r, uint16_t v) {
  field::PutU16(r.data(), kLevel, v);
}
inline std::string ExpiryDate(const UserRecord& r) {
  return field::GetPascal(r.data(), r.size(), kExpiryDate);
}
inline void SetExpiryDate(UserRecord& r, std::string_view v) {
  field::PutPascal(r.data(), kExpiryDate, kExpiryDateMax, v);
}
}  // namespace user

// USERSPB.BBS, 711 bytes a record; record n belongs to user record n.
namespace ext {
inline constexpr size_t kWord135 = 135;
inline constexpr size_t kWord137 = 137;
inline constexpr size_t kWord139 = 139;
inline constexpr size_t kWord162 = 162;
inline constexpr size_t kLong164 = 164;
inline constexpr size_t kLong168 = 168;
inline constexpr size_t kBits172 = 172;

inline uint16_t Word135(const ExtUserRecord& r) {
  return field::GetU16(r.data(), kWord135);
}
inline void SetWord135(ExtUserRecord& r, uint16_t v) {
  field::PutU16(r.data(), kWord135, v);
}
inline uint16_t Word137(const ExtUserRecord& r) {
  return field::GetU16(r.data(), kWord137);
}
inline void SetWord137(ExtUserRecord& r, uint16_t v) {
  field::PutU16(r.data(), kWord137, v);
}
inline uint16_t Word139(const ExtUserRecord& r) {
  return field::GetU16(r.data(), kWord139);
}
inline void SetWord139(ExtUserRecord& r, uint16_t v) {
  field::PutU16(r.data(), kWord139, v);
}
inline uint16_t Word162(const ExtUserRecord& r) {
  return field::GetU16(r.data(), kWord162);
}
inline void SetWord162(ExtUserRecord& r, uint16_t v) {
  field::PutU16(r.data(), kWord162, v);
}
inline uint32_t Long164(const ExtUserRecord& r) {
  return field::GetU32(r.data(), kLong164);
}
inline void SetLong164(ExtUserRecord& r, uint32_t v) {
  field::PutU32(r.data(), kLong164, v);
}
inline uint32_t Long168(const ExtUserRecord& r) {
  return field::GetU32(r.data(), kLong168);
}
inline void SetLong168(ExtUserRecord& r, uint32_t v) {
  field::PutU32(r.data(), kLong168, v);
}
inline uint32_t Bits172(const ExtUserRecord& r) {
  return field::GetU32(r.data(), kBits172);
}
inline void SetBits172(ExtUserRecord& r, uint32_t v) {
  field::PutU32(r.data(), kBits172, v);
}
}  // namespace ext

// TEMPLATE.PB, 286 bytes a record; never written by the program.
namespace tmpl {
inline constexpr size_t kName = 0, kNameWidth = 61;
inline constexpr size_t kComment = 61, kCommentWidth = 81;
inline constexpr size_t kLevel = 151;
inline constexpr size_t kExpireDays = 153;
inline constexpr size_t kWord155 = 155;
inline constexpr size_t kWord157 = 157;
inline constexpr size_t kWord159 = 159;
inline constexpr size_t kCreditAdd = 161;
inline constexpr size_t kByte163 = 163;
inline constexpr size_t kSwitch165 = 165;
inline constexpr size_t kSwitch166 = 166;
inline constexpr size_t kSwitch167 = 167;
inline constexpr size_t kSwitch168 = 168;
inline constexpr size_t kSwitch169 = 169;
inline constexpr size_t kSwitch170 = 170;
inline constexpr size_t kFlagsOff = 274;
inline constexpr size_t kFlagsOn = 278;
inline constexpr size_t kLong282 = 282;

inline std::string Name(const TemplateRecord& r) {
  return field::GetZ(r.data(), kName, kNameWidth);
}
inline std::string Comment(const TemplateRecord& r) {
  return field::GetZ(r.data(), kComment, kCommentWidth);
}
inline uint16_t Level(const TemplateRecord& r) {
  return field::GetU16(r.data(), kLevel);
}
inline uint16_t ExpireDays(const TemplateRecord& r) {
  return field::GetU16(r.data(), kExpireDays);
}
inline uint16_t Word155(const TemplateRecord& r) {
  return field::GetU16(r.data(), kWord155);
}
inline uint16_t Word157(const TemplateRecord& r) {
  return field::GetU16(r.data(), kWord157);
}
inline uint16_t Word159(const TemplateRecord& r) {
  return field::GetU16(r.data(), kWord159);
}
inline uint16_t CreditAdd(const TemplateRecord& r) {
  return field::GetU16(r.data(), kCreditAdd);
}
inline uint8_t Byte163(const TemplateRecord& r) {
  return r[kByte163];
}
inline uint8_t Switch165(const TemplateRecord& r) {
  return r[kSwitch165];
}
inline uint8_t Switch166(const TemplateRecord& r) {
  return r[kSwitch166];
}
inline uint8_t Switch167(const TemplateRecord& r) {
  return r[kSwitch167];
}
inline uint8_t Switch168(const TemplateRecord& r) {
  return r[kSwitch168];
}
inline uint8_t Switch169(const TemplateRecord& r) {
  return r[kSwitch169];
}
inline uint8_t Switch170(const TemplateRecord& r) {
  return r[kSwitch170];
}
inline uint32_t FlagsOff(const TemplateRecord& r) {
  return field::GetU32(r.data(), kFlagsOff);
}
inline uint32_t FlagsOn(const TemplateRecord& r) {
  return field::GetU32(r.data(), kFlagsOn);
}
inline uint32_t Long282(const TemplateRecord& r) {
  return field::GetU32(r.data(), kLong282);
}

// Setters, for the tools and tests that make template files.
inline void SetName(TemplateRecord& r, std::string_view v) {
  field::PutZ(r.data(), kName, kNameWidth, v);
}
inline void SetComment(TemplateRecord& r, std::string_view v) {
  field::PutZ(r.data(), kComment, kCommentWidth, v);
}
inline void SetU16(TemplateRecord& r, size_t off, uint16_t v) {
  field::PutU16(r.data(), off, v);
}
inline void SetU32(TemplateRecord& r, size_t off, uint32_t v) {
  field::PutU32(r.data(), off, v);
}
inline void SetByte(TemplateRecord& r, size_t off, uint8_t v) {
  r[off] = v;
}
}  // namespace tmpl

// CONFIG.PRO: only the first 2000 bytes are read, and of them one field.
namespace config {
inline constexpr size_t kUserFilesPath = 239, kUserFilesPathWidth = 61;
inline std::string UserFilesPath(const ConfigRecord& r) {
  return field::GetZ(r.data(), kUserFilesPath, kUserFilesPathWidth);
}
inline void SetUserFilesPath(ConfigRecord& r, std::string_view v) {
  field::PutZ(r.data(), kUserFilesPath, kUserFilesPathWidth, v);
}
}  // namespace config

}  // namespace quillet

#endif  // QUILLET_HOST_RECORDS_H_
