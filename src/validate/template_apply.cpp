#include "validate/template_apply.h"

#include <string>

#include "host/flags.h"
#include "host/readers.h"
#include "host/record_file.h"
#include "log/log.h"
#include "platform/end.h"
#include "run/init.h"
#include "run/program.h"

namespace quillet {

namespace {

// The template's name as the search compares it: up to the first NUL,
// letters a to z upper-cased.
std::string SearchName(const TemplateRecord& t) {
  std::string name = tmpl::Name(t);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// True when the template's search name is exactly `wanted`; the same test
// as comparing with SearchName, without building a text for every record.
bool NameIs(const TemplateRecord& t, std::string_view wanted) {
  size_t n = 0;
  while (n < tmpl::kNameWidth && t[tmpl::kName + n] != 0) ++n;
  if (n != wanted.size()) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = static_cast<char>(t[tmpl::kName + i]);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != wanted[i]) return false;
  }
  return true;
}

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
  // Records are read into two buffers in turn, so the last whole template
  // survives a part record after it and is copied to the buffer once.
  bool found = false;
  std::string name;
  TemplateRecord recs[2]{};
  int last = -1;  // which of `recs` holds the last whole template read
  for (int next = 0;; next ^= 1) {
    RecordRead r = ReadTemplateRec(p, p.templateFile, recs[next]);
    if (r.status != ReadStatus::kRecord) break;
    last = next;
    bool atEnd = false;
    FailIf(RecAtEnd(p.templateFile, &atEnd));
    if (NameIs(recs[next], VALdesc)) {
      found = true;
      name = SearchName(recs[next]);
      break;
    }
    if (atEnd) break;
  }
  // The buffer keeps the last template read: the one found, or the last of
  // the file.
  if (last >= 0) p.TemplateRec = recs[last];
  FailIf(RecClose(p.templateFile));

  if (!found) {
    LogWrite(p, "Template " + VALdesc + " not found!", kLogError);
    return;
  }
  const TemplateRecord& t = p.TemplateRec;
  if (tmpl::ExpireDays(t) == 0) return;

  LogWrite(p, "Validated " + user::Name(p.UserRec) + " using " + name + " template",
           kLogValidation);
  p.con.Write(" - " + name + " template (" + Decimal(user::Level(p.UserRec)) + " \xC4\xC4> " +
              Decimal(tmpl::Level(t)) + ")");
  p.con.LineEnd();
  ApplyTemplate(p, t, p.UserRec, p.ExtUserRec);
}

}  // namespace quillet
