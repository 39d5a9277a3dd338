// A user named by --user, matched against the journal's lines.

#include "user_select.h"

#include "platform/wide_text.h"

namespace quillet::bbsfile {

namespace {

// The lower-case letters of code page 437 that have an upper-case one
// there too, and that one.
constexpr std::pair<uint8_t, uint8_t> kCasePairs[] = {
    {0x87, 0x80},  // ç Ç
    {0x81, 0x9A},  // ü Ü
    {0x82, 0x90},  // é É
    {0x84, 0x8E},  // ä Ä
    {0x86, 0x8F},  // å Å
    {0x91, 0x92},  // æ Æ
    {0x94, 0x99},  // ö Ö
    {0xA4, 0xA5},  // ñ Ñ
};

std::string Upper(std::string_view dos) {
  std::string s(dos);
  for (char& ch : s) {
    auto b = static_cast<uint8_t>(ch);
    if (b >= 'a' && b <= 'z') {
      ch = static_cast<char>(b - 'a' + 'A');
      continue;
    }
    for (auto [lower, upper] : kCasePairs) {
      if (b == lower) ch = static_cast<char>(upper);
    }
  }
  return s;
}

}  // namespace

UserSelector SelectUser(std::string_view arg) {
  UserSelector s;
  s.given = std::string(arg);
  if (ParseNumber(arg, &s.record) && s.record > 0) return s;
  s.record = 0;
  std::string dos;
  s.spellable = Cp437FromUtf8(arg, &dos);
  s.name = Upper(dos);
  return s;
}

bool IsSelectedUser(const UserSelector& s, const JournalUser& u) {
  if (s.record != 0) return u.record == s.record;
  return s.spellable && Upper(u.name) == s.name;
}

}  // namespace quillet::bbsfile
