#include "validate/template_apply.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/flags.h"

namespace quillet {

namespace {

// What a row does with the template's value v to the record's field f.
enum Do {
  kText,    // f := v, a NUL-ended text made length-prefixed, cut to f's size
  kSet,     // f := v, widened with zeros
  kAdd,     // f := f + v, wrapping at f's width
  kDate,    // f := today + v days, as MM-DD-YY
  kSwitch,  // the switch rule (Switch below) on bit `bit` of f
  kOr,      // f := f OR the flag letters of v: those letters set
  kAndNot   // f := f AND NOT the flag letters of v: those letters cleared
};

// Widths of numbers, in bytes.
constexpr size_t kByte = 1, kWord = 2, kLong = 4;

// One change: a template field, the field it governs in the user's record
// (USERS.BBS) or extended record (USERSPB.BBS), and how. A size is a
// number's width, or a text's bytes in the template and its most
// characters in the record.
struct Row {
  size_t from, fromSize;
  size_t to, toSize;
  Do what;
  uint16_t bit;
};

// Every change a template makes, in the order it makes them, the user's
// record first: the three switches of Attribute each see the one before,
// and CheckBit's trace lines come in this order. No other byte of either
// record is touched.
// clang-format off
constexpr Row kUserRows[] = {
  // template field  size                 user record field  size                  what    bit
  {tmpl::kComment,    tmpl::kCommentWidth, user::kComment,    user::kCommentMax,    kText,      0},
  {tmpl::kLevel,      kWord,               user::kLevel,      kWord,                kSet,       0},
  {tmpl::kExpireDays, kWord,               user::kExpiryDate, user::kExpiryDateMax, kDate,      0},
  {tmpl::kCreditAdd,  kWord,               user::kCredit,     kLong,                kAdd,       0},
  {tmpl::kSwitch165,  kByte,               user::kAttribute2, kByte,                kSwitch, 0x08},
  {tmpl::kSwitch168,  kByte,               user::kAttribute,  kByte,                kSwitch, 0x10},
  {tmpl::kSwitch169,  kByte,               user::kAttribute,  kByte,                kSwitch, 0x20},
  {tmpl::kSwitch170,  kByte,               user::kAttribute,  kByte,                kSwitch, 0x01},
  {tmpl::kFlagsOn,    kLong,               user::kFlags,      kLong,                kOr,        0},
  {tmpl::kFlagsOff,   kLong,               user::kFlags,      kLong,                kAndNot,    0},
};

constexpr Row kExtRows[] = {
  // template field  size   extended record field  size   what    bit
  {tmpl::kWord155,    kWord, ext::kWord162,         kWord, kSet,       0},
  {tmpl::kWord157,    kWord, ext::kWord137,         kWord, kAdd,       0},
  {tmpl::kWord159,    kWord, ext::kWord139,         kWord, kAdd,       0},
  {tmpl::kByte163,    kByte, ext::kWord135,         kWord, kSet,       0},
  {tmpl::kSwitch166,  kByte, ext::kBits172,         kLong, kSwitch, 0x02},
  {tmpl::kSwitch167,  kByte, ext::kBits172,         kLong, kSwitch, 0x08},
  {tmpl::kFlagsOn,    kLong, ext::kLong164,         kLong, kSet,       0},
  {tmpl::kLong282,    kLong, ext::kLong168,         kLong, kSet,       0},
};
// clang-format on

uint32_t Get(const uint8_t* rec, size_t off, size_t size) {
  if (size == kByte) return rec[off];
  if (size == kWord) return field::GetU16(rec, off);
  return field::GetU32(rec, off);
}

// Keeps the low `size` bytes of v.
void Put(uint8_t* rec, size_t off, size_t size, uint32_t v) {
  if (size == kByte) {
    rec[off] = static_cast<uint8_t>(v);
  } else if (size == kWord) {
    field::PutU16(rec, off, static_cast<uint16_t>(v));
  } else {
    field::PutU32(rec, off, v);
  }
}

// The switch rule: 0 clears bit `m` of `x`, 1 sets it, anything else leaves
// it. CheckBit sees the low 16 bits and runs only for the values 0 and 1.
uint32_t Switch(LogChannel& log, uint8_t s, uint32_t x, uint16_t m) {
  if (s == 0) {
    if (CheckBit(log, static_cast<uint16_t>(x), m)) x &= ~uint32_t{m};
  } else if (s == 1) {
    if (!CheckBit(log, static_cast<uint16_t>(x), m)) x |= m;
  }
  return x;
}

// The template's flag letters in the user's bit order, which is the
// opposite one: template bit 32 - p is user bit p - 1.
uint32_t UserOrder(uint32_t letters) {
  ReverseFlags(letters);
  return letters;
}

// One row's change to `rec`, the user's record or the extended one.
void Apply(LogChannel& log, const Date& today, const Row& r, const TemplateRecord& t,
           uint8_t* rec) {
  uint32_t v = r.what == kText ? 0 : Get(t.data(), r.from, r.fromSize);
  switch (r.what) {
    case kText:
      field::PutPascal(rec, r.to, r.toSize,
                       field::GetZ(t.data(), r.from, r.fromSize).substr(0, r.toSize));
      break;
    case kSet:
      Put(rec, r.to, r.toSize, v);
      break;
    case kAdd:
      Put(rec, r.to, r.toSize, Get(rec, r.to, r.toSize) + v);
      break;
    case kDate:
      field::PutPascal(rec, r.to, r.toSize, ExpiryText(AddDays(today, static_cast<uint16_t>(v))));
      break;
    case kSwitch:
      Put(rec, r.to, r.toSize,
          Switch(log, static_cast<uint8_t>(v), Get(rec, r.to, r.toSize), r.bit));
      break;
    case kOr:
      Put(rec, r.to, r.toSize, Get(rec, r.to, r.toSize) | UserOrder(v));
      break;
    case kAndNot:
      Put(rec, r.to, r.toSize, Get(rec, r.to, r.toSize) & ~UserOrder(v));
      break;
  }
}

}  // namespace

void ApplyTemplate(LogChannel& log, const Date& today, const TemplateRecord& t, UserRecord& u,
                   ExtUserRecord& x) {
  for (const Row& r : kUserRows) Apply(log, today, r, t, u.data());
  for (const Row& r : kExtRows) Apply(log, today, r, t, x.data());
}

}  // namespace quillet
