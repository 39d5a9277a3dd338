/*
 * Turns the changes made to user records into the tab-separated lines of the validation journal,
 * and reads such lines back. On the way out, ChangesOf compares the records field by field,
 * EncodeChange makes a token of each difference, and UserLine or BackLine hangs the tokens behind
 * its fixed columns. On the way in, SplitJournalLine cuts a line into kind and columns, and the
 * parser for that kind rebuilds the values, refusing what it cannot read in full. Each line built
 * here carries its entry number as the first column, which the journal's reader uses to tell
 * entries apart. A writer and its parser share column order and spelling, so they change together.
 */
#include "validate/journal_format.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "host/flags.h"
#include "platform/cp437.h"

namespace quillet {

namespace {

// The byte behind each glyph that is not ASCII.
struct GlyphBytes {
  std::array<std::pair<char32_t, uint8_t>, 256> byCodePoint{};
  size_t size = 0;
  GlyphBytes() {
    // Starts at 1 because JournalText writes the zero byte as "\0" and never as a glyph.
    for (int b = 1; b < 256; ++b) {
      char32_t cp = Cp437CodePoint(static_cast<uint8_t>(b));
      // Code points below 0x80 stay out: DosFromJournalText takes printable ASCII as it stands and
      // asks the table only for the rest.
      if (cp >= 0x80) byCodePoint[size++] = {cp, static_cast<uint8_t>(b)};
    }
  }
  bool Find(char32_t cp, uint8_t* b) const {
    for (size_t i = 0; i < size; ++i) {
      if (byCodePoint[i].first == cp) {
        *b = byCodePoint[i].second;
        return true;
      }
    }
    return false;
  }
};

const GlyphBytes& Glyphs() {
  // Built at the first call and shared from then on, so writing a journal without parsing one
  // never fills the table.
  static const GlyphBytes kGlyphs;
  return kGlyphs;
}

// One UTF-8 character of at most three bytes (every glyph is below
// U+10000) at `text[i]`; its length, or 0.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t* cp) {
  auto b = [&](size_t k) { return static_cast<uint8_t>(text[i + k]); };
  uint8_t lead = b(0);
  // The size test stands before b(1), so a character cut off at the end of the text is refused
  // without reading past it. Bytes C3 87 give 3 << 6 | 7 = 0xC7.
  if ((lead & 0xE0) == 0xC0 && i + 1 < text.size() && (b(1) & 0xC0) == 0x80) {
    *cp = (char32_t{lead & 0x1Fu} << 6) | (b(1) & 0x3Fu);
    // A value that fits a shorter form is refused, so each glyph has just one spelling in the
    // journal.
    return *cp >= 0x80 ? 2 : 0;
  }
  if ((lead & 0xF0) == 0xE0 && i + 2 < text.size() && (b(1) & 0xC0) == 0x80 &&
      (b(2) & 0xC0) == 0x80) {
    *cp = (char32_t{lead & 0x0Fu} << 12) | (char32_t{b(1) & 0x3Fu} << 6) | (b(2) & 0x3Fu);
    return *cp >= 0x800 ? 3 : 0;
  }
  return 0;
}

// Appends the text as it is: a caller with text from a record passes it through JournalText first,
// or a tab in it would begin a column of its own.
void Column(std::string& line, std::string_view text) {
  line += '\t';
  line += text;
}

void Column(std::string& line, uint64_t n) {
  Column(line, std::to_string(n));
}

std::string Quoted(std::string_view dos) {
  std::string q(1, '"');
  q += JournalText(dos, true);
  q += '"';
  return q;
}

// A quoted text at the front of `*rest`, taken off it.
bool TakeQuoted(std::string_view* rest, std::string* dos) {
  std::string_view s = *rest;
  if (s.empty() || s[0] != '"') return false;
  // A backslash takes the character after it along, so an escaped quote does not end the text. A
  // backslash as the last character carries `i` past the end, which the next test refuses.
  size_t i = 1;
  while (i < s.size() && s[i] != '"') i += s[i] == '\\' ? 2 : 1;
  if (i >= s.size()) return false;
  if (!DosFromJournalText(s.substr(1, i - 1), dos)) return false;
  rest->remove_prefix(i + 1);
  return true;
}

std::string Number(const FieldDef& f, uint32_t v) {
  if (f.kind != FieldKind::kHex) return std::to_string(v);
  char buf[16];
  // Two digits for each byte of the field, zeros in front: 255 in a two-byte field is 0x00FF.
  std::snprintf(buf, sizeof buf, "0x%0*X", static_cast<int>(f.width * 2), v);
  return buf;
}

bool ParseU32(std::string_view s, bool hex, uint32_t* v) {
  uint64_t n = 0;
  if (hex) {
    // "0x" and one to eight digits, so the value cannot outgrow 32 bits. The digits are upper case
    // only, as Number writes them.
    if (s.size() < 3 || s[0] != '0' || s[1] != 'x' || s.size() > 10) return false;
    for (char c : s.substr(2)) {
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      n = n * 16 + static_cast<uint64_t>(d);
    }
  } else if (!ParseNumber(s, &n) || n > 0xFFFFFFFFu) {
    return false;
  }
  *v = static_cast<uint32_t>(n);
  return true;
}

std::string Letters(uint32_t bits) {
  std::string s;
  for (size_t i = 0; i < 32; ++i) {
    if (bits & (uint32_t{1} << i)) s += kFlagLetters[i];
  }
  return s;
}

// Stops at the first character that is no flag letter and leaves it in `*rest`; the result is true
// even when nothing was taken, so the caller judges what remains.
bool TakeLetters(std::string_view* rest, uint32_t* bits) {
  while (!rest->empty()) {
    size_t at = kFlagLetters.find(rest->front());
    if (at == std::string_view::npos) break;
    *bits |= uint32_t{1} << at;
    rest->remove_prefix(1);
  }
  return true;
}

// `fixed` is the count of columns before the changes: 4 in a user line, 5 in a back line. Only the
// three that both kinds share are read here, the others by the caller. On false, `*u` may be
// partly filled.
bool ParseUserColumns(const JournalLine& line, size_t fixed, JournalUser* u) {
  const auto& c = line.columns;
  if (c.size() < fixed) return false;
  if (!ParseNumber(c[0], &u->entry) || !ParseNumber(c[1], &u->record)) return false;
  if (!DosFromJournalText(c[2], &u->name)) return false;
  u->changes.clear();
  for (size_t i = fixed; i < c.size(); ++i) {
    FieldChange change;
    if (!ParseChange(c[i], &change)) return false;
    u->changes.push_back(std::move(change));
  }
  return true;
}

void AppendChanges(std::string& line, const JournalUser& u) {
  for (const FieldChange& c : u.changes) Column(line, EncodeChange(c));
}

}  // namespace

bool ChangeOf(const FieldDef& f, const uint8_t* before, const uint8_t* after, FieldChange* c) {
  *c = FieldChange{};
  c->field = &f;
  if (std::memcmp(before + f.offset, after + f.offset, f.width) == 0) return false;
  switch (f.kind) {
    case FieldKind::kText: {
      c->oldText = FieldValueText(f, before);
      c->newText = FieldValueText(f, after);
      c->oldNumber = before[f.offset];
      c->newNumber = after[f.offset];
      // Where the text grows, the new length uncovers bytes that lay unseen behind the old one.
      // They are kept in `hidden` if one of them is not zero, since the old text alone would not
      // tell them. From "AB" to "ABCDE" these are the three bytes after "AB"; all zeros leave
      // `hidden` empty.
      size_t from = c->oldText.size(), to = c->newText.size();
      for (size_t i = from; i < to; ++i) {
        if (before[f.offset + 1 + i] != 0) {
          c->hidden.assign(reinterpret_cast<const char*>(before + f.offset + 1 + from), to - from);
          break;
        }
      }
      return true;
    }
    case FieldKind::kLetters: {
      uint32_t o = FieldNumber(f, before), n = FieldNumber(f, after);
      // Only the letters that differ are kept, split into those taken away and those given. With
      // old bits 0011 and new bits 0110 the mask is 0101, oldNumber 0001 and newNumber 0100, so
      // the two never share a bit.
      c->mask = o ^ n;
      c->oldNumber = o & c->mask;
      c->newNumber = n & c->mask;
      return c->mask != 0;
    }
    default:
      c->oldNumber = FieldNumber(f, before);
      c->newNumber = FieldNumber(f, after);
      // Differing bytes do not settle it: a bit field's byte can differ in its other bits while
      // its own number stays the same.
      return c->oldNumber != c->newNumber;
  }
}

std::vector<FieldChange> ChangesOf(const UserRecord& userBefore, const ExtUserRecord& extBefore,
                                   const UserRecord& user, const ExtUserRecord& ext) {
  std::vector<FieldChange> changes;
  // The changes come out in the order of the governed fields, which is also their column order in
  // the journal.
  for (const FieldDef& f : GovernedFields()) {
    const bool inUser = f.record == RecordKind::kUser;
    FieldChange c;
    if (ChangeOf(f, inUser ? userBefore.data() : extBefore.data(),
                 inUser ? user.data() : ext.data(), &c)) {
      changes.push_back(std::move(c));
    }
  }
  return changes;
}

JournalLine SplitJournalLine(std::string_view line) {
  JournalLine l;
  size_t at = line.find('\t');
  l.kind = line.substr(0, at);
  // Empty columns are kept, so positions hold: "a", two tabs and "b" give the columns "" and "b".
  // A line without a tab is all kind and has no columns.
  while (at != std::string_view::npos) {
    size_t next = line.find('\t', at + 1);
    l.columns.push_back(line.substr(at + 1, next == std::string_view::npos ? next : next - at - 1));
    at = next;
  }
  return l;
}

std::string JournalText(std::string_view dos, bool quoted) {
  std::string out;
  out.reserve(dos.size());
  for (char ch : dos) {
    auto b = static_cast<uint8_t>(ch);
    if (b == 0) {
      out += "\\0";
    } else if (ch == '\\' || (quoted && ch == '"')) {
      out += '\\';
      out += ch;
    } else if (b < 0x80 && b >= 0x20 && b != 0x7F) {
      out += ch;
    } else {
      // Control bytes land here too, tab and line feed among them. Written as glyphs, they cannot
      // be mistaken for the end of a column or a line.
      out += Cp437Glyph(b);
    }
  }
  return out;
}

// The inverse of JournalText for both its forms, as a bare quote is accepted as well as an escaped
// one. An unknown escape, a raw control byte or a character without a code page byte fails the
// whole text, and `*dos` then holds only the part before it.
bool DosFromJournalText(std::string_view text, std::string* dos) {
  dos->clear();
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<uint8_t>(text[i]);
    if (b == '\\') {
      if (i + 1 >= text.size()) return false;
      char e = text[i + 1];
      if (e == '0') {
        dos->push_back('\0');
      } else if (e == '\\' || e == '"') {
        dos->push_back(e);
      } else {
        return false;
      }
      i += 2;
    } else if (b >= 0x20 && b < 0x7F) {
      dos->push_back(static_cast<char>(b));
      ++i;
    } else {
      char32_t cp = 0;
      size_t n = DecodeUtf8(text, i, &cp);
      uint8_t byte = 0;
      if (n == 0 || !Glyphs().Find(cp, &byte)) return false;
      dos->push_back(static_cast<char>(byte));
      i += n;
    }
  }
  return true;
}

std::string EncodeChange(const FieldChange& c) {
  const FieldDef& f = *c.field;
  std::string s;
  if (c.left) s += '!';
  s += f.name;
  s += '=';
  switch (f.kind) {
    case FieldKind::kText:
      s += Quoted(c.oldText);
      // The hidden bytes stand between old and new text, as in "AB"+"xyz">"ABCDE", and are left
      // out when there are none.
      if (!c.hidden.empty()) {
        s += '+';
        s += Quoted(c.hidden);
      }
      s += '>';
      s += Quoted(c.newText);
      break;
    case FieldKind::kLetters:
      // Letters given come before letters taken away; ParseChange accepts them in this order only.
      if (c.newNumber != 0) {
        s += '+';
        s += Letters(c.newNumber);
      }
      if (c.oldNumber != 0) {
        s += '-';
        s += Letters(c.oldNumber);
      }
      break;
    default:
      s += Number(f, c.oldNumber);
      s += '>';
      s += Number(f, c.newNumber);
      break;
  }
  return s;
}

bool ParseChange(std::string_view token, FieldChange* c) {
  *c = FieldChange{};
  if (!token.empty() && token[0] == '!') {
    c->left = true;
    token.remove_prefix(1);
  }
  // The first "=" ends the name, so one inside a quoted text does no harm.
  size_t eq = token.find('=');
  if (eq == std::string_view::npos) return false;
  c->field = FindGovernedField(token.substr(0, eq));
  if (c->field == nullptr) return false;
  const FieldDef& f = *c->field;
  std::string_view rest = token.substr(eq + 1);
  switch (f.kind) {
    case FieldKind::kText: {
      if (!TakeQuoted(&rest, &c->oldText)) return false;
      if (!rest.empty() && rest[0] == '+') {
        rest.remove_prefix(1);
        if (!TakeQuoted(&rest, &c->hidden)) return false;
      }
      if (rest.empty() || rest[0] != '>') return false;
      rest.remove_prefix(1);
      if (!TakeQuoted(&rest, &c->newText) || !rest.empty()) return false;
      // One byte of the field holds the length, the rest the text. In a field of 9 bytes the room
      // is 8, so an old text of 3 leaves at most 5 hidden bytes.
      size_t room = f.width - 1;
      if (c->oldText.size() > room || c->newText.size() > room) return false;
      if (c->hidden.size() + c->oldText.size() > room) return false;
      c->oldNumber = static_cast<uint32_t>(c->oldText.size());
      c->newNumber = static_cast<uint32_t>(c->newText.size());
      return true;
    }
    case FieldKind::kLetters: {
      if (!rest.empty() && rest[0] == '+') {
        rest.remove_prefix(1);
        TakeLetters(&rest, &c->newNumber);
      }
      if (!rest.empty() && rest[0] == '-') {
        rest.remove_prefix(1);
        TakeLetters(&rest, &c->oldNumber);
      }
      c->mask = c->oldNumber | c->newNumber;
      // Refuses leftover characters, a change without letters, and a letter both given and taken
      // away, none of which ChangeOf can produce.
      return rest.empty() && c->mask != 0 && (c->oldNumber & c->newNumber) == 0;
    }
    default: {
      size_t gt = rest.find('>');
      if (gt == std::string_view::npos) return false;
      bool hex = f.kind == FieldKind::kHex;
      if (!ParseU32(rest.substr(0, gt), hex, &c->oldNumber)) return false;
      if (!ParseU32(rest.substr(gt + 1), hex, &c->newNumber)) return false;
      if (f.kind == FieldKind::kBit && (c->oldNumber > 1 || c->newNumber > 1)) return false;
      // The number must fit the field's bytes: for one byte, 255 >> 8 is 0 and passes, 256 >> 8 is
      // 1 and fails. Four-byte fields are left out because ParseU32 already holds them to 32 bits
      // and a shift by 32 is undefined.
      if (f.kind != FieldKind::kBit && f.width < 4 &&
          (c->oldNumber >> (8 * f.width) != 0 || c->newNumber >> (8 * f.width) != 0)) {
        return false;
      }
      return true;
    }
  }
}

// The journal's reader finds the start of the last entry by looking for a line that begins with
// this word, or with "revert", and a tab.
std::string PassLine(uint64_t entry, std::string_view date, std::string_view time) {
  std::string line = "pass";
  Column(line, entry);
  Column(line, date);
  Column(line, time);
  return line;
}

std::string RevertLine(uint64_t entry, std::string_view date, std::string_view time, uint64_t of) {
  std::string line = "revert";
  Column(line, entry);
  Column(line, date);
  Column(line, time);
  Column(line, of);
  return line;
}

std::string TemplateLine(uint64_t entry, std::string_view name, const TemplateRecord& t) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line = "template";
  Column(line, entry);
  Column(line, JournalText(name, false));
  line += '\t';
  // Two lower-case digits for each byte, the high half first, with nothing between them: 0xA5 is
  // written "a5".
  for (uint8_t b : t) {
    line += kHex[b >> 4];
    line += kHex[b & 15];
  }
  return line;
}

std::string UserLine(const JournalUser& u) {
  std::string line = "user";
  Column(line, u.entry);
  Column(line, u.record);
  Column(line, JournalText(u.name, false));
  Column(line, JournalText(u.templateName, false));
  AppendChanges(line, u);
  return line;
}

std::string BackLine(const JournalUser& u) {
  std::string line = "back";
  Column(line, u.entry);
  Column(line, u.record);
  Column(line, JournalText(u.name, false));
  Column(line, u.of);
  Column(line, u.passRecord);
  AppendChanges(line, u);
  return line;
}

std::string MissingLine(uint64_t entry, uint64_t passRecord, std::string_view name, uint64_t of,
                        std::string_view why) {
  std::string line = "missing";
  Column(line, entry);
  Column(line, passRecord);
  Column(line, JournalText(name, false));
  Column(line, of);
  // `why` is written unescaped, so it must hold no tab or line end.
  Column(line, why);
  return line;
}

std::string EndLine(uint64_t entry, uint64_t users, const FileId& usersFile,
                    const FileId& extFile) {
  std::string line = "end";
  Column(line, entry);
  Column(line, users);
  for (const FileId* id : {&usersFile, &extFile}) {
    // An unknown id is written "-", which has no colon, so ParseFileId gives it back as unknown.
    // The column is there either way, because the journal's reader takes an end line only with
    // exactly four columns.
    Column(line, id->known ? std::to_string(id->volume) + ":" + std::to_string(id->index) : "-");
  }
  return line;
}

FileId ParseFileId(std::string_view text) {
  FileId id;
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return id;
  id.known = ParseNumber(text.substr(0, colon), &id.volume) &&
             ParseNumber(text.substr(colon + 1), &id.index);
  return id;
}

std::string DoneLine(uint64_t entry) {
  std::string line = "done";
  Column(line, entry);
  return line;
}

std::string UndoneLine(uint64_t entry) {
  std::string line = "undone";
  Column(line, entry);
  return line;
}

bool ParseUserLine(const JournalLine& line, JournalUser* u) {
  if (line.kind != "user" || !ParseUserColumns(line, 4, u)) return false;
  // Fields that only a back line carries are reset, so a JournalUser used again keeps nothing of
  // the line before.
  u->of = u->passRecord = 0;
  return DosFromJournalText(line.columns[3], &u->templateName);
}

bool ParseBackLine(const JournalLine& line, JournalUser* u) {
  if (line.kind != "back" || !ParseUserColumns(line, 5, u)) return false;
  u->templateName.clear();
  return ParseNumber(line.columns[3], &u->of) && ParseNumber(line.columns[4], &u->passRecord);
}

bool ParseTemplateLine(const JournalLine& line, std::string* name, TemplateRecord* t) {
  if (line.kind != "template" || line.columns.size() != 3) return false;
  std::string_view hex = line.columns[2];
  // The length must match the record exactly, which also keeps the digit reads below within the
  // text.
  if (hex.size() != 2 * t->size() || !DosFromJournalText(line.columns[1], name)) return false;
  for (size_t i = 0; i < t->size(); ++i) {
    auto digit = [](char c) {
      return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    int hi = digit(hex[2 * i]), lo = digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    (*t)[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return true;
}

bool ParseNumber(std::string_view text, uint64_t* v) {
  // Nineteen digits at most: the largest such number is below 2^64, so the sum cannot overflow.
  // Signs and spaces are refused, leading zeros accepted.
  if (text.empty() || text.size() > 19) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  *v = n;
  return true;
}

}  // namespace quillet
