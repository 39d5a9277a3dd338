/*
 * Converts text between mixed bytes, UTF-16, UTF-8 and code page 437, keeping no state between
 * calls. The readers of mixed bytes share one rule: a byte below 0x80 stands alone, and any other
 * goes to Utf8At, which either accepts a whole sequence or leaves that single byte to the caller.
 * AppendWide and AppendUtf8 do the encoding on the way out.
 */
#include "platform/wide_text.h"

#include <cstdint>

#include "platform/cp437.h"

namespace quillet {

namespace {

// The length of the UTF-8 sequence at `i` and its code point, or 0 when the
// bytes there are no UTF-8 of two bytes or more: overlong forms, surrogates
// and code points past U+10FFFF are none.
size_t Utf8At(std::string_view s, size_t i, char32_t* cp) {
  auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t lead = b(i);
  size_t n = Utf8SequenceLength(lead);
  // Tested before any following byte is read, so a sequence cut off by the end of the string
  // counts as no UTF-8.
  if (n == 0 || i + n > s.size()) return 0;
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for n of 2, 3 or 4. E1 AA A0 starts
  // as 1, then becomes 0x6A and 0x1AA0.
  char32_t c = lead & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(i + k) & 0x3F);
  }
  // Two-byte overlong forms need no test here, since Utf8SequenceLength already refuses the leads
  // C0 and C1.
  if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF)) {
    return 0;
  }
  *cp = c;
  return n;
}

void AppendWide(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // U+1F600 leaves 0xF600, which splits into D83D and DE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

std::u16string WideFromBytes(std::string_view bytes, const HighHalf* high) {
  std::u16string out;
  // Enough for any input: even a four-byte sequence gives only two units.
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    auto b = static_cast<uint8_t>(bytes[i]);
    char32_t cp = 0;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
    } else if (size_t n = Utf8At(bytes, i, &cp); n != 0) {
      AppendWide(out, cp);
      i += n;
    } else {
      out.push_back(high != nullptr ? (*high)[b - 0x80] : static_cast<char16_t>(Cp437CodePoint(b)));
      ++i;
    }
  }
  return out;
}

std::u16string WideFromDosBytes(std::string_view bytes, const HighHalf* high) {
  std::u16string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out.push_back(b);
    } else {
      out.push_back(high != nullptr ? (*high)[b - 0x80] : static_cast<char16_t>(Cp437CodePoint(b)));
    }
  }
  return out;
}

bool HoldsDosBytes(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    if (static_cast<uint8_t>(bytes[i]) < 0x80) {
      ++i;
    } else if (size_t n = Utf8At(bytes, i, &cp); n != 0) {
      i += n;
    } else {
      return true;
    }
  }
  return false;
}

std::string Utf8FromWide(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// `utf8` must not view `*dos`, which is cleared before the first byte is read.
bool Cp437FromUtf8(std::string_view utf8, std::string* dos) {
  dos->clear();
  bool whole = true;
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<uint8_t>(utf8[i]);
    char32_t cp = 0;
    if (b < 0x80) {
      dos->push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    size_t n = Utf8At(utf8, i, &cp);
    // A malformed byte is skipped alone and gets its own "?", while a valid character without a
    // match gets one "?" for its whole sequence.
    i += n == 0 ? 1 : n;
    int found = -1;
    // With n at 0 the search is skipped, as cp then holds no character.
    for (int h = 0x80; n != 0 && h <= 0xFF && found < 0; ++h) {
      if (Cp437CodePoint(static_cast<uint8_t>(h)) == cp) found = h;
    }
    if (found < 0) {
      dos->push_back('?');
      whole = false;
    } else {
      dos->push_back(static_cast<char>(found));
    }
  }
  return whole;
}

}  // namespace quillet
