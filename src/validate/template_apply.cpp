#include "validate/template_apply.h"

#include <cstring>
#include <string>

#include "host/flags.h"
#include "host/readers.h"
#include "host/record_file.h"
#include "log/log.h"
#include "platform/end.h"
#include "run/init.h"
#include "run/program.h"
#include "validate/template_name.h"

namespace quillet {

namespace {

// The switch rule: 0 clears bit `m` of `x`, 1 sets it, anything else leaves
// it. CheckBit sees the low 16 bits and runs only for the values 0 and 1.
uint32_t Switch(Program& p, uint8_t s, uint32_t x, uint16_t m) {
  if (s == 0) {
    if (CheckBit(p, static_cast<uint16_t>(x), m)) x &= ~uint32_t{m};
  } else if (s == 1) {
    if (!CheckBit(p, static_cast<uint16_t>(x), m)) x |= m;
  }
  return x;
}

uint8_t SwitchByte(Program& p, uint8_t s, uint8_t x, uint16_t m) {
  return static_cast<uint8_t>(Switch(p, s, x, m));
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

std::string Decimal(unsigned v) {
  return std::to_string(v);
}

}  // namespace

void ApplyTemplate(Program& p, const TemplateRecord& t, UserRecord& u, ExtUserRecord& x) {
  user::SetComment(u, tmpl::Comment(t).substr(0, user::kCommentMax));
  user::SetLevel(u, tmpl::Level(t));
  user::SetExpiryDate(u, ExpiryText(AddDays(p.Today, tmpl::ExpireDays(t))));
  user::SetCredit(u, user::Credit(u) + tmpl::CreditAdd(t));
  user::SetAttribute2(u, SwitchByte(p, tmpl::Switch165(t), user::Attribute2(u), 0x08));
  user::SetAttribute(u, SwitchByte(p, tmpl::Switch168(t), user::Attribute(u), 0x10));
  user::SetAttribute(u, SwitchByte(p, tmpl::Switch169(t), user::Attribute(u), 0x20));
  user::SetAttribute(u, SwitchByte(p, tmpl::Switch170(t), user::Attribute(u), 0x01));
  user::SetFlags(u, MergeFlags(user::Flags(u), tmpl::FlagsOn(t), tmpl::FlagsOff(t)));
  ext::SetWord162(x, tmpl::Word155(t));
  ext::SetWord137(x, static_cast<uint16_t>(ext::Word137(x) + tmpl::Word157(t)));
  ext::SetWord139(x, static_cast<uint16_t>(ext::Word139(x) + tmpl::Word159(t)));
  ext::SetWord135(x, tmpl::Byte163(t));
  ext::SetBits172(x, Switch(p, tmpl::Switch166(t), ext::Bits172(x), 0x02));
  ext::SetBits172(x, Switch(p, tmpl::Switch167(t), ext::Bits172(x), 0x08));
  ext::SetLong164(x, tmpl::FlagsOn(t));
  ext::SetLong168(x, tmpl::Long282(t));
}

void Validate(Program& p, const std::string& VALdesc) {
  Trace(p, "Procedure Validate(VALdesc: String);");
  if (VALdesc.empty()) return;

  // Every search starts at the first template; the first match wins. Only a
  // whole record is a template: a part record at the end of the file ends
  // the search like the end itself, and so does a file that holds nothing,
  // whatever the buffer kept from an earlier search.
  // Templates are compared where they lie in the file's buffer; only the
  // one kept (the one found, or the last whole one) is copied, and it is
  // copied early should a read be about to refill the buffer under it.
  const TemplateNameMatcher matcher(VALdesc);
  bool found = false;
  const uint8_t* last = nullptr;  // the last whole template read, in the buffer
  for (;;) {
    if (last != nullptr && !RecBuffered(p.templateFile)) {
      std::memcpy(p.TemplateRec.data(), last, kTemplateRecordSize);
      last = nullptr;
    }
    const uint8_t* rec = nullptr;
    RecordRead r = ViewTemplateRec(p, p.templateFile, &rec);
    if (r.status != ReadStatus::kRecord) break;
    last = rec;
    bool atEnd = false;
    FailIf(RecAtEnd(p.templateFile, &atEnd));
    if (matcher.Matches(rec)) {
      found = true;
      break;
    }
    if (atEnd) break;
  }
  // The buffer keeps the last template read: the one found, or the last of
  // the file.
  if (last != nullptr) std::memcpy(p.TemplateRec.data(), last, kTemplateRecordSize);
  FailIf(RecClose(p.templateFile));

  if (!found) {
    LogWrite(p, "Template " + VALdesc + " not found!", kLogError);
    return;
  }
  const TemplateRecord& t = p.TemplateRec;
  if (tmpl::ExpireDays(t) == 0) return;
  // The name found, upper-cased, is the name searched for.
  const std::string& name = VALdesc;

  LogWrite(p, "Validated " + user::Name(p.UserRec) + " using " + name + " template",
           kLogValidation);
  p.con.Write(" - " + name + " template (" + Decimal(user::Level(p.UserRec)) + " \xC4\xC4> " +
              Decimal(tmpl::Level(t)) + ")");
  p.con.LineEnd();
  ApplyTemplate(p, t, p.UserRec, p.ExtUserRec);
}

}  // namespace quillet
