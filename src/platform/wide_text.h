#ifndef QUILLET_PLATFORM_WIDE_TEXT_H_
#define QUILLET_PLATFORM_WIDE_TEXT_H_

// Text between the bytes the program holds and the UTF-16 of Windows. On
// Windows the program holds what the system hands it (names, arguments,
// the environment) as UTF-8, and what comes from the board's own files as
// the DOS text it is: code page 437. One string may hold both (a directory
// from the environment and a name from CONFIG.PRO), so a byte is read as
// UTF-8 where it forms UTF-8 with its neighbours and as a DOS character
// otherwise. A DOS name that happens to form UTF-8 needs two or more
// letters from the box pieces in a row, which no board's path has.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quillet {

// The characters a single-byte code page gives the bytes 0x80-0xFF.
using HighHalf = std::array<char16_t, 128>;

// `bytes` as UTF-16: UTF-8 where the bytes form it, every other byte of
// 0x80 or more as its character in `high` (code page 437 when null), and
// every byte below 0x80 as itself.
std::u16string WideFromBytes(std::string_view bytes, const HighHalf* high = nullptr);

// `bytes` as DOS text alone: every byte of 0x80 or more as its character in
// `high` (code page 437 when null). The letters of some code pages form
// UTF-8 by chance (866's "ска" is E1 AA A0), which this reading does not see.
std::u16string WideFromDosBytes(std::string_view bytes, const HighHalf* high = nullptr);

// How many bytes a UTF-8 sequence that begins with `lead` takes: 2 to 4,
// or 0 for a byte that begins none of two bytes or more.
size_t Utf8SequenceLength(unsigned char lead);

// Whether `bytes` holds a byte that is not part of UTF-8: DOS text.
bool HoldsDosBytes(std::string_view bytes);

// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8FromWide(std::u16string_view wide);

// UTF-8 text as code page 437 bytes, the DOS text a board writes. False
// when a character has no byte there or `utf8` is no UTF-8; `*dos` then
// holds "?" in its place.
bool Cp437FromUtf8(std::string_view utf8, std::string* dos);

#ifdef _WIN32
// The same as Windows' own wide strings, whose wchar_t is UTF-16.
inline std::wstring WindowsText(std::string_view bytes, const HighHalf* high = nullptr) {
  std::u16string w = WideFromBytes(bytes, high);
  return std::wstring(w.begin(), w.end());
}
inline std::string Utf8FromWindows(std::wstring_view wide) {
  return Utf8FromWide(std::u16string(wide.begin(), wide.end()));
}
#endif

}  // namespace quillet

#endif  // QUILLET_PLATFORM_WIDE_TEXT_H_
