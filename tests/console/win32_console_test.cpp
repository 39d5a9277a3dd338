// The Windows console renderer on a real console screen buffer (Windows
// builds only). Needs a console: under Wine, a terminal on standard input.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "console/cp437_table.h"
#include "platform/console.h"
#include "platform/win32_console.h"
#include "support/win32_screen.h"

namespace quillet {
namespace {

class Win32ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    screen_ = testing::NewBlankScreen(&info);
    if (screen_ == INVALID_HANDLE_VALUE) GTEST_SKIP() << testing::kNoConsole;
    width_ = info.dwSize.X;
    // A known start: blank in grey on black, the cursor home, a colour of
    // the console's own that the run must give back.
    DWORD n = 0;
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    FillConsoleOutputAttribute(screen_, 0x07, cells, COORD{0, 0}, &n);
    SetConsoleTextAttribute(screen_, 0x2F);
    con_ = NewWin32Console(screen_);
    ASSERT_NE(con_, nullptr);
  }
  void TearDown() override {
    con_.reset();
    if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
  }

  CHAR_INFO At(int column, int row) const {
    CHAR_INFO cell{};
    SMALL_RECT area{static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1),
                    static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1)};
    ReadConsoleOutputW(screen_, &cell, COORD{1, 1}, COORD{0, 0}, &area);
    return cell;
  }
  // The row's glyphs as UTF-16, trailing blanks removed.
  std::wstring RowText(int row) const {
    std::wstring text;
    for (int c = 1; c <= width_; ++c) text += At(c, row).Char.UnicodeChar;
    return text.substr(0, text.find_last_not_of(L' ') + 1);
  }
  COORD Cursor() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen_, &info);
    return info.dwCursorPosition;
  }

  HANDLE screen_ = INVALID_HANDLE_VALUE;
  int width_ = 0;
  std::unique_ptr<Console> con_;
};

TEST_F(Win32ConsoleTest, BytesShowAsTheirGlyphsInTheirAttributes) {
  EXPECT_EQ(con_->RightEdge(), width_ - 1);
  con_->SetAttribute(0x1E);
  con_->Write(
      std::string("\x01\xC4\xB3"
                  "A",
                  4));
  con_->SetAttribute(0xCF);
  con_->Write(std::string("\x00\x1B\x07\x7F", 4));
  con_->Finish();
  const wchar_t expected[] = {0x263A, 0x2500, 0x2502, L'A', L' ', 0x2190, 0x2022, 0x2302};
  const uint8_t written[] = {0x01, 0xC4, 0xB3, 'A', 0x00, 0x1B, 0x07, 0x7F};
  for (int i = 0; i < 8; ++i) {
    CHAR_INFO cell = At(i + 1, 1);
    EXPECT_EQ(cell.Char.UnicodeChar, expected[i]) << i;
    EXPECT_EQ(cell.Char.UnicodeChar, static_cast<wchar_t>(testing::kCp437[written[i]])) << i;
    // DOS attribute bits are the console's, the blink bit as bright background.
    EXPECT_EQ(cell.Attributes & 0xFF, i < 4 ? 0x1E : 0xCF) << i;
  }
  // A row left with text is ended, and the console's colours come back.
  EXPECT_EQ(Cursor().Y, 1);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen_, &info);
  EXPECT_EQ(info.wAttributes, 0x2F);
}

TEST_F(Win32ConsoleTest, WithoutColourEveryCellKeepsTheConsolesColours) {
  con_.reset();
  con_ = NewWin32Console(screen_, false);
  con_->SetAttribute(0x1E);
  con_->Write("text");
  con_->Finish();
  EXPECT_EQ(RowText(1), L"text");
  for (int c = 1; c <= 4; ++c) EXPECT_EQ(At(c, 1).Attributes & 0xFF, 0x2F) << c;
}

TEST_F(Win32ConsoleTest, WritingTheLastColumnWrapsAtOnce) {
  con_->Write(std::string(static_cast<size_t>(width_), 'x'));
  EXPECT_EQ(con_->Column(), 1);
  EXPECT_EQ(con_->Row(), 2);
  EXPECT_EQ(RowText(1), std::wstring(static_cast<size_t>(width_), L'x'));
  // The line end that follows gives an empty row, as on DOS.
  con_->LineEnd();
  con_->Write("after");
  con_->Finish();
  EXPECT_EQ(RowText(2), L"");
  EXPECT_EQ(RowText(3), L"after");
}

// The progress row: overwritten thousands of times, drawn now and then,
// and right at the end.
TEST_F(Win32ConsoleTest, AnOverwrittenRowEndsRight) {
  for (int i = 1; i <= 5000; ++i) {
    con_->MoveTo(1, con_->Row());
    con_->ClearToEndOfRow();
    con_->Write("#" + std::to_string(i) + ": " + (i % 2 ? "A much longer user name" : "Ann"));
  }
  // A shorter text written over a longer one keeps the tail: not cleared first.
  con_->MoveTo(1, con_->Row());
  con_->Write("Log");
  con_->LineEnd();
  con_->Write("next");
  con_->Finish();
  EXPECT_EQ(RowText(1), L"Log00: Ann");
  EXPECT_EQ(RowText(2), L"next");
}

TEST_F(Win32ConsoleTest, DeleteRowMovesTheRowsBelowUp) {
  con_->Write("one");
  con_->LineEnd();
  con_->Write("two");
  con_->LineEnd();
  con_->Write("three");
  con_->Finish();
  // A fresh renderer on the second row, as the title box deletes its row.
  SetConsoleCursorPosition(screen_, COORD{0, 1});
  auto again = NewWin32Console(screen_);
  again->SetAttribute(0x30);
  again->DeleteRow();
  again->Finish();
  EXPECT_EQ(RowText(1), L"one");
  EXPECT_EQ(RowText(2), L"three");
  EXPECT_EQ(RowText(3), L"");
}

}  // namespace
}  // namespace quillet
