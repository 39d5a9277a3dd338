// The text stream of bbsfile on Windows: UTF-8 in, a file in the code page
// that `type` reads with CR LF line ends, or a console's own characters.

#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/win32_text_stream.h"
#include "support/test_env.h"
#include "support/win32_screen.h"

namespace quillet {
namespace {

using testing::ReadFile;
using testing::TempDir;

// What `text` written through the stream in `codePage` leaves in a file.
std::string InFile(UINT codePage, const std::string& text) {
  TempDir t;
  const std::string path = t / "out";
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  {
    std::unique_ptr<std::streambuf> buf = NewWin32TextStream(h, codePage);
    std::ostream out(buf.get());
    out << text;
    out.flush();
    EXPECT_TRUE(out) << text;
  }
  CloseHandle(h);
  return ReadFile(path);
}

struct FileCase {
  const char* name;
  UINT codePage;
  std::string text;
  std::string bytes;
};

TEST(Win32TextStream, AFileGetsTheCodePagesBytesWithCrLf) {
  const FileCase cases[] = {
      {"a name of the board", 437, "Carol M\xC3\xBCller\n", "Carol M\x81ller\r\n"},
      {"box pieces", 437, "(10 \xE2\x94\x80\xE2\x94\x80> 50)\n", "(10 \xC4\xC4> 50)\r\n"},
      {"a DOS byte that forms no UTF-8", 437, "J\x81rgen", "J\x81rgen"},
      {"not in the code page", 437, "\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0", "?????"},
      // No look-alike: "A" for A-macron would read as another name.
      {"no best fit", 437,
       "\xC4\x80"
       "bc",
       "?bc"},
      {"every line end", 437, "a\nb\n\n", "a\r\nb\r\n\r\n"},
      {"Cyrillic code page", 866, "\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0\n",
       "\x84\xAE\xE1\xAA\xA0\r\n"},
      {"ANSI code page", 1252, "M\xC3\xBCller", "M\xFCller"},
      {"UTF-8", CP_UTF8, "\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0 \xF0\x9F\x98\x80\n",
       "\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0 \xF0\x9F\x98\x80\r\n"},
      {"a DOS byte in UTF-8", CP_UTF8, "J\x81rgen", "J\xC3\xBCrgen"},
      {"nothing", 437, "", ""},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InFile(c.codePage, c.text), c.bytes);
  }
}

// Much more text than the stream holds at once: wherever the buffer ends
// inside a character, the character comes out whole.
TEST(Win32TextStream, CharactersCutByTheBufferComeOutWhole) {
  struct Piece {
    const char* name;
    UINT codePage;
    std::string utf8;
    std::string bytes;
  };
  const Piece pieces[] = {
      {"two bytes", 437, "\xC3\xBC", "\x81"},
      {"three bytes", 437, "\xE2\x94\x80", "\xC4"},
      {"four bytes", CP_UTF8, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Piece& p : pieces) {
    SCOPED_TRACE(p.name);
    // Runs of one to seven characters after a letter, so that buffer ends
    // fall at every place within a character.
    std::string text, bytes;
    for (int line = 0; text.size() < 40000; ++line) {
      text += "x";
      bytes += "x";
      for (int k = 0; k <= line % 7; ++k) {
        text += p.utf8;
        bytes += p.bytes;
      }
      text += "\n";
      bytes += "\r\n";
    }
    EXPECT_EQ(InFile(p.codePage, text), bytes);
  }
}

TEST(Win32TextStream, AWriteThatFailsMakesTheStreamFail) {
  TempDir t;
  const std::string path = t / "read-only";
  testing::WriteFile(path, "");
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  {
    std::unique_ptr<std::streambuf> buf = NewWin32TextStream(h, 437);
    std::ostream out(buf.get());
    out << "text\n";
    out.flush();
    EXPECT_FALSE(out);
  }
  CloseHandle(h);
}

class Win32TextStreamConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    screen_ = testing::NewBlankScreen(&info);
    if (screen_ == INVALID_HANDLE_VALUE) GTEST_SKIP() << testing::kNoConsole;
    width_ = info.dwSize.X;
  }
  void TearDown() override {
    if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
  }

  void Write(const std::string& text) {
    // A code page that would spoil every character, were it used.
    std::unique_ptr<std::streambuf> buf = NewWin32TextStream(screen_, 1252);
    std::ostream out(buf.get());
    out << text;
    out.flush();
    EXPECT_TRUE(out);
  }
  // The row's characters, trailing blanks removed.
  std::wstring Row(int row) const {
    std::wstring text(static_cast<size_t>(width_), L' ');
    DWORD n = 0;
    ReadConsoleOutputCharacterW(screen_, text.data(), static_cast<DWORD>(width_),
                                COORD{0, static_cast<SHORT>(row)}, &n);
    text.resize(n);
    return text.substr(0, text.find_last_not_of(L' ') + 1);
  }

  HANDLE screen_ = INVALID_HANDLE_VALUE;
  int width_ = 0;
};

TEST_F(Win32TextStreamConsole, ShowsTheCharactersAndTakesLineEndsAndReturns) {
  Write("Carol M\xC3\xBCller\n(10 \xE2\x94\x80\xE2\x94\x80> 50)\nJ\x81rgen \xD0\x94\n");
  // The progress line: drawn, then drawn over from the row's start.
  Write("\rbbsfile: reading users 1 of 9 (11%)");
  Write("\rbbsfile: reading users 9 of 9");
  EXPECT_EQ(Row(0), L"Carol M\u00FCller");
  EXPECT_EQ(Row(1), L"(10 \u2500\u2500> 50)");
  EXPECT_EQ(Row(2), L"J\u00FCrgen \u0414");
  EXPECT_EQ(Row(3), L"bbsfile: reading users 9 of 9 (11%)");
}

TEST_F(Win32TextStreamConsole, CharactersCutByTheBufferComeOutWhole) {
  // Rows of one to seven characters of two and three bytes after a letter,
  // more bytes in all than the stream holds at once, so that buffer ends
  // fall at every place within a character; a buffer tall enough for all.
  constexpr SHORT kRows = 500;
  if (!SetConsoleScreenBufferSize(screen_, COORD{static_cast<SHORT>(width_), kRows})) {
    GTEST_SKIP() << "the console's buffer cannot be made " << kRows << " rows tall";
  }
  std::string text;
  std::vector<std::wstring> rows;
  while (text.size() < 8000 && rows.size() + 1 < kRows) {
    std::wstring row = L"x";
    text += "x";
    for (size_t k = 0; k <= rows.size() % 7; ++k) {
      text += "\xC3\xBC\xE2\x94\x80";
      row += L"\u00FC\u2500";
    }
    text += "\n";
    rows.push_back(row);
  }
  ASSERT_GE(text.size(), 8000u);
  Write(text);
  for (size_t r = 0; r < rows.size(); ++r) ASSERT_EQ(Row(static_cast<int>(r)), rows[r]) << r;
}

}  // namespace
}  // namespace quillet

#endif  // _WIN32
