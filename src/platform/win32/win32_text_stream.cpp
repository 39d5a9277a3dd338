// UTF-8 text to a Windows console as its characters, and to a file or a
// pipe in the code page that `type` and the other console programs read.

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/wide_text.h"
#include "platform/win32_text_stream.h"

namespace quillet {

namespace {

// How many bytes at the end of `text` begin a UTF-8 sequence that its rest
// would complete (0 when none): held back so the next write finishes it.
size_t UnfinishedTail(std::string_view text) {
  size_t followers = 0;
  for (size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    auto b = static_cast<uint8_t>(text[text.size() - back]);
    if ((b & 0xC0) == 0x80) {
      ++followers;
      continue;
    }
    size_t length = Utf8SequenceLength(b);
    return length > followers + 1 ? followers + 1 : 0;
  }
  return 0;
}

class Win32TextStream final : public std::streambuf {
 public:
  Win32TextStream(HANDLE handle, UINT codePage) : handle_(handle), codePage_(codePage) {
    DWORD mode = 0;
    console_ = GetConsoleMode(handle_, &mode) != 0;
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  ~Win32TextStream() override { Drain(false); }
  Win32TextStream(const Win32TextStream&) = delete;
  Win32TextStream& operator=(const Win32TextStream&) = delete;

 protected:
  int_type overflow(int_type ch) override {
    if (!Drain(true)) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  // A flush writes all: the tool flushes after whole texts, never inside a
  // character.
  int sync() override { return Drain(false) ? 0 : -1; }

 private:
  // Writes what the buffer holds, but for an unfinished UTF-8 sequence at
  // its end when `holdTail`, which stays for the next.
  bool Drain(bool holdTail) {
    std::string_view held(pbase(), static_cast<size_t>(pptr() - pbase()));
    size_t keep = holdTail ? UnfinishedTail(held) : 0;
    bool ok = Put(held.substr(0, held.size() - keep));
    std::memmove(buffer_.data(), held.data() + held.size() - keep, keep);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    pbump(static_cast<int>(keep));
    return ok;
  }

  bool Put(std::string_view text) {
    if (text.empty()) return true;
    std::u16string wide = WideFromBytes(text);
    return console_ ? PutOnConsole(wide) : PutInCodePage(wide);
  }

  // The console takes "\n" as a line end of its own.
  bool PutOnConsole(std::u16string_view wide) {
    while (!wide.empty()) {
      DWORD written = 0;
      if (!WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &written,
                         nullptr) ||
          written == 0) {
        return false;
      }
      wide.remove_prefix(std::min<size_t>(written, wide.size()));
    }
    return true;
  }

  bool PutInCodePage(std::u16string_view wide) {
    std::wstring lines;
    lines.reserve(wide.size() + wide.size() / 16);
    for (char16_t c : wide) {
      if (c == u'\n') lines += L'\r';
      lines += static_cast<wchar_t>(c);
    }
    std::string bytes = Encoded(lines);
    std::string_view rest = bytes;
    while (!rest.empty()) {
      DWORD written = 0;
      if (!WriteFile(handle_, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ||
          written == 0) {
        return false;
      }
      rest.remove_prefix(std::min<size_t>(written, rest.size()));
    }
    return true;
  }

  // `text` in the code page: a character it lacks as '?', never as a
  // look-alike (no "u" for "ü"), so what is shown is never mistaken for
  // another name.
  std::string Encoded(const std::wstring& text) const {
    const bool utf8 = codePage_ == CP_UTF8;
    DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* missing = utf8 ? nullptr : "?";
    int size = static_cast<int>(text.size());
    int n = WideCharToMultiByte(codePage_, flags, text.data(), size, nullptr, 0, missing, nullptr);
    if (n <= 0) {
      // A code page that takes no such flags.
      flags = 0;
      missing = nullptr;
      n = WideCharToMultiByte(codePage_, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    }
    if (n <= 0) return std::string(text.size(), '?');
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage_, flags, text.data(), size, out.data(), n, missing, nullptr);
    return out;
  }

  HANDLE handle_;
  UINT codePage_;
  bool console_ = false;
  std::array<char, 4096> buffer_{};
};

}  // namespace

std::unique_ptr<std::streambuf> NewWin32TextStream(void* handle, unsigned codePage) {
  return std::make_unique<Win32TextStream>(handle, codePage);
}

unsigned Win32TextCodePage() {
  UINT cp = GetConsoleOutputCP();
  return cp != 0 ? cp : GetOEMCP();
}

}  // namespace quillet
