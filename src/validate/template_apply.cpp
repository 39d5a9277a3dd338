#include "validate/template_apply.h"

#include <string>

#include "host/flags.h"

namespace quillet {

namespace {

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

uint8_t SwitchByte(LogChannel& log, uint8_t s, uint8_t x, uint16_t m) {
  return static_cast<uint8_t>(Switch(log, s, x, m));
}

// A letter ends set when the user had it or FlagsOn sets it, unless FlagsOff
// clears it; the user's flags are kept in the opposite bit order. Merging
// the letter texts position by position comes to this, bit by bit:
// user bit p - 1 := (user bit p - 1 OR on bit 32 - p) AND NOT off bit 32 - p.
uint32_t MergeFlags(uint32_t userFlags, uint32_t on, uint32_t off) {
  ReverseFlags(on);
  ReverseFlags(off);
  return (userFlags | on) & ~off;
}

}  // namespace

void ApplyTemplate(LogChannel& log, const Date& today, const TemplateRecord& t, UserRecord& u,
                   ExtUserRecord& x) {
  user::SetComment(u, tmpl::Comment(t).substr(0, user::kCommentMax));
  user::SetLevel(u, tmpl::Level(t));
  user::SetExpiryDate(u, ExpiryText(AddDays(today, tmpl::ExpireDays(t))));
  user::SetCredit(u, user::Credit(u) + tmpl::CreditAdd(t));
  user::SetAttribute2(u, SwitchByte(log, tmpl::Switch165(t), user::Attribute2(u), 0x08));
  user::SetAttribute(u, SwitchByte(log, tmpl::Switch168(t), user::Attribute(u), 0x10));
  user::SetAttribute(u, SwitchByte(log, tmpl::Switch169(t), user::Attribute(u), 0x20));
  user::SetAttribute(u, SwitchByte(log, tmpl::Switch170(t), user::Attribute(u), 0x01));
  user::SetFlags(u, MergeFlags(user::Flags(u), tmpl::FlagsOn(t), tmpl::FlagsOff(t)));
  ext::SetWord162(x, tmpl::Word155(t));
  ext::SetWord137(x, static_cast<uint16_t>(ext::Word137(x) + tmpl::Word157(t)));
  ext::SetWord139(x, static_cast<uint16_t>(ext::Word139(x) + tmpl::Word159(t)));
  ext::SetWord135(x, tmpl::Byte163(t));
  ext::SetBits172(x, Switch(log, tmpl::Switch166(t), ext::Bits172(x), 0x02));
  ext::SetBits172(x, Switch(log, tmpl::Switch167(t), ext::Bits172(x), 0x08));
  ext::SetLong164(x, tmpl::FlagsOn(t));
  ext::SetLong168(x, tmpl::Long282(t));
}

}  // namespace quillet
