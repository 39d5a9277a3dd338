#ifndef QUILLET_TESTS_SUPPORT_KNOWN_RECORDS_H_
#define QUILLET_TESTS_SUPPORT_KNOWN_RECORDS_H_

#include <cstdint>

#include "host/records.h"
#include "support/bbs_tree.h"

namespace quillet::testing {

// Records whose governed fields hold known numbers, so that a test can
// state field by field, as plain values, what applying the template to the
// user must give. Every other byte is seed-drawn, as in bbs_tree.h.

// The template of `spec`, with Word155 0x1234, Word157 5, Word159 7,
// CreditAdd 100, Byte163 0x42 and Long282 0xDEADBEEF (and, as MakeTemplate
// gives it, no flags on or off and every switch byte 2).
inline TemplateRecord KnownTemplate(const TemplateSpec& spec, uint32_t seed) {
  TemplateRecord t = MakeTemplate(spec, seed);
  tmpl::SetU16(t, tmpl::kWord155, 0x1234);
  tmpl::SetU16(t, tmpl::kWord157, 5);
  tmpl::SetU16(t, tmpl::kWord159, 7);
  tmpl::SetU16(t, tmpl::kCreditAdd, 100);
  tmpl::SetByte(t, tmpl::kByte163, 0x42);
  tmpl::SetU32(t, tmpl::kLong282, 0xDEADBEEF);
  return t;
}

// The user of `spec`, with flags 0x0F0F0F0F, credit 1000, attribute 0x5A
// and attribute2 0xA5.
inline UserRecord KnownUser(UserSpec spec, uint32_t seed) {
  spec.flags = 0x0F0F0F0F;
  spec.credit = 1000;
  spec.attribute = 0x5A;
  spec.attribute2 = 0xA5;
  return MakeUser(spec, seed);
}

// An extended record with Word135 0xABCD, Word137 1, Word139 2 and Bits172
// 0x12345670.
inline ExtUserRecord KnownExt(uint32_t seed) {
  ExtUserRecord x = MakeExt(seed);
  ext::SetWord135(x, 0xABCD);
  ext::SetWord137(x, 1);
  ext::SetWord139(x, 2);
  ext::SetBits172(x, 0x12345670);
  return x;
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_KNOWN_RECORDS_H_
