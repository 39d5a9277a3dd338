// The change of one field as history and revert show it.

#include "change_text.h"

#include "host/flags.h"
#include "text.h"

namespace quillet::bbsfile {

namespace {

// The letters of `bits` (user order, bit 0 is A), in letter order.
std::string Letters(uint32_t bits) {
  std::string s;
  for (size_t i = 0; i < kFlagLetters.size(); ++i) {
    if (bits & (uint32_t{1} << i)) s += kFlagLetters[i];
  }
  return s;
}

std::string Number(const FieldDef& f, uint32_t v) {
  if (f.kind != FieldKind::kHex) return std::to_string(v);
  return f.width == 1 ? Format("0x%02X", v) : Format("0x%08X", v);
}

// An expiry date reads best bare, as dump shows it; anything else in that
// field (empty, damaged) is quoted so that it cannot pass for one.
bool IsDate(const std::string& text) {
  if (text.size() != 8 || text[2] != '-' || text[5] != '-') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

std::string ShownText(const FieldDef& f, const std::string& dos) {
  if (f.name == "expiry" && IsDate(dos)) return dos;
  std::string quoted(1, '"');
  quoted += Glyphs(dos);
  quoted += '"';
  return quoted;
}

}  // namespace

void ChangeValues(const FieldChange& c, std::string* old, std::string* now) {
  const FieldDef& f = *c.field;
  switch (f.kind) {
    case FieldKind::kText:
      *old = Glyphs(c.oldText);
      *now = Glyphs(c.newText);
      return;
    case FieldKind::kLetters:
      *old = Letters(c.oldNumber);
      *now = Letters(c.newNumber);
      return;
    default:
      *old = Number(f, c.oldNumber);
      *now = Number(f, c.newNumber);
      return;
  }
}

std::string ChangeText(const FieldChange& c) {
  const FieldDef& f = *c.field;
  std::string s(f.name);
  if (f.kind == FieldKind::kLetters) {
    std::string set = Letters(c.newNumber), cleared = Letters(c.oldNumber);
    if (c.left) s += " left at";
    if (!set.empty()) s.append(" +").append(set);
    if (!cleared.empty()) s.append(" -").append(cleared);
    // The board's letters since: each the other way from what the pass set.
    if (c.left) s += " (the pass set the opposite)";
    return s;
  }
  std::string old, now;
  if (f.kind == FieldKind::kText) {
    old = ShownText(f, c.oldText);
    now = ShownText(f, c.newText);
  } else {
    ChangeValues(c, &old, &now);
  }
  if (c.left) return s.append(" left at ").append(now).append(" (the pass set ").append(old) + ")";
  return s.append(" ").append(old).append(" -> ").append(now);
}

}  // namespace quillet::bbsfile
