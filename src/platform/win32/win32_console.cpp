// The console of this process on Windows: the console API when standard
// output is a console, else the plain renderer on standard output.

#include "platform/win32_console.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/console_output.h"
#include "platform/cp437.h"
#include "platform/end.h"
#include "platform/plain_console.h"
#include "platform/standard_handles.h"
#include "platform/win32_failure.h"

namespace quillet {

namespace {

// About 20 redraws a second of the row under the cursor.
constexpr ULONGLONG kRedrawMs = 50;

// The glyph of every byte as the console takes it. All of code page 437
// lies in the basic plane, so one UTF-16 unit each.
const std::array<WCHAR, 256>& Glyphs() {
  static const std::array<WCHAR, 256> table = [] {
    std::array<WCHAR, 256> t{};
    for (int b = 0; b < 256; ++b) {
      t[static_cast<size_t>(b)] = static_cast<WCHAR>(Cp437CodePoint(static_cast<uint8_t>(b)));
    }
    return t;
  }();
  return table;
}

bool IsBlankByte(uint8_t ch) {
  return ch == ' ' || ch == 0;
}

class Win32Console final : public Console {
 public:
  Win32Console(HANDLE screen, const CONSOLE_SCREEN_BUFFER_INFO& info, bool colour)
      : screen_(screen),
        colour_(colour),
        width_(std::max<int>(info.dwSize.X, 1)),
        height_(std::max(info.srWindow.Bottom - info.srWindow.Top + 1, 1)),
        startAttr_(static_cast<uint8_t>(info.wAttributes & 0xFF)),
        cells_(static_cast<size_t>(width_), Cell{' ', startAttr_}),
        lastShown_(GetTickCount64() - kRedrawMs) {
    // Rows held back at most: a screenful, in blocks the console takes in
    // one call, and never more than its buffer can scroll.
    maxHeld_ = std::clamp(kMaxBlockCells / width_ - 1, 1, std::max(info.dwSize.Y - 1, 1));
    // The run goes on from where the console's cursor stands.
    y_ = info.dwCursorPosition.Y;
    column_ = std::clamp(info.dwCursorPosition.X + 1, 1, width_);
    row_ = std::clamp(info.dwCursorPosition.Y - info.srWindow.Top + 1, 1, height_);
    ReadRow();
  }
  ~Win32Console() override { DoFinish(); }
  Win32Console(const Win32Console&) = delete;
  Win32Console& operator=(const Win32Console&) = delete;

 protected:
  void DoWrite(std::string_view text) override {
    for (char c : text) {
      cells_[static_cast<size_t>(column_ - 1)] = Cell{static_cast<uint8_t>(c), attr_};
      dirty_ = true;
      // As on DOS, writing the last column wraps at once.
      if (++column_ > width_) EndRow();
    }
    if (dirty_) Changed();
  }
  void DoLineEnd() override { EndRow(); }
  int DoColumn() override { return column_; }
  int DoRow() override { return row_; }
  // The program only moves within its row, as with the other renderers.
  void DoMoveTo(int column, int /*row*/) override { column_ = std::clamp(column, 1, width_); }
  void DoClearToEndOfRow() override {
    std::fill(cells_.begin() + (column_ - 1), cells_.end(), Cell{' ', attr_});
    Changed();
  }
  void DoDeleteRow() override;
  uint8_t DoAttribute() override { return attr_; }
  void DoSetAttribute(uint8_t attribute) override { attr_ = attribute; }
  int DoRightEdge() override { return width_ - 1; }
  void DoFinish() override;

 private:
  struct Cell {
    uint8_t ch;
    uint8_t attr;
  };
  // Cells of one block written in one call (CHAR_INFO is 4 bytes).
  static constexpr int kMaxBlockCells = 8192;

  void Changed();
  void EndRow();
  // Puts the rows held back and the row under the cursor on the console,
  // and the cursor where it stands.
  void Show();
  void AppendCells(std::vector<CHAR_INFO>& out) const;
  // Takes the console's row under the cursor as the cells to go on with.
  void ReadRow();
  // Ends the run with the console's failure; later output is dropped.
  void Fail();

  HANDLE screen_;
  bool colour_;
  int width_;
  int height_;
  // The console's colours before the run: given back at the end, and the
  // look of a row the run has not written to.
  uint8_t startAttr_;
  std::vector<Cell> cells_;
  // Rows that were ended but are not on the console yet, then the cursor's.
  std::vector<CHAR_INFO> block_;
  int held_ = 0;
  int maxHeld_ = 1;
  SHORT y_ = 0;  // the cursor's row in the screen buffer, as last shown
  int column_ = 1;
  int row_ = 1;
  uint8_t attr_ = 0x07;
  bool dirty_ = false;
  bool broken_ = false;
  bool finished_ = false;
  ULONGLONG lastShown_;
};

void Win32Console::Fail() {
  if (broken_) return;
  broken_ = true;
  block_.clear();
  held_ = 0;
  EndRun(static_cast<uint16_t>(CodeFromWin32Error(GetLastError(), FileOp::kWrite)));
}

void Win32Console::Changed() {
  dirty_ = true;
  // GetTickCount64 reads a counter in memory: cheap enough for every change.
  ULONGLONG now = GetTickCount64();
  if (now - lastShown_ >= kRedrawMs) Show();
}

void Win32Console::AppendCells(std::vector<CHAR_INFO>& out) const {
  const auto& glyphs = Glyphs();
  for (const Cell& cell : cells_) {
    CHAR_INFO c;
    c.Char.UnicodeChar = glyphs[cell.ch];
    // DOS attribute bits are the console's: colours, intensity, background.
    c.Attributes = colour_ ? cell.attr : startAttr_;
    out.push_back(c);
  }
}

void Win32Console::EndRow() {
  AppendCells(block_);
  ++held_;
  std::fill(cells_.begin(), cells_.end(), Cell{' ', startAttr_});
  column_ = 1;
  row_ = std::min(row_ + 1, height_);
  dirty_ = true;
  // Rows that stay are handed on in blocks when they come fast, and at once
  // after a quiet spell, so a slow console cannot hold up a pass.
  if (held_ >= maxHeld_ || GetTickCount64() - lastShown_ >= kRedrawMs) Show();
}

void Win32Console::Show() {
  lastShown_ = GetTickCount64();
  dirty_ = false;
  if (broken_) return;
  if (held_ > 0) {
    // The console moves down one row per line end itself, scrolling its
    // buffer at the bottom; the rows are then drawn over in one block.
    std::wstring ends(static_cast<size_t>(held_), L'\n');
    DWORD written = 0;
    if (!WriteConsoleW(screen_, ends.data(), static_cast<DWORD>(ends.size()), &written, nullptr)) {
      return Fail();
    }
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen_, &info)) return Fail();
    y_ = info.dwCursorPosition.Y;
  }
  AppendCells(block_);
  // Written as a block, rows neither wrap nor scroll nor move the cursor.
  SHORT rows = static_cast<SHORT>(held_ + 1);
  SMALL_RECT area{0, static_cast<SHORT>(y_ - held_), static_cast<SHORT>(width_ - 1), y_};
  COORD size{static_cast<SHORT>(width_), rows};
  BOOL drawn = WriteConsoleOutputW(screen_, block_.data(), size, COORD{0, 0}, &area);
  block_.clear();
  held_ = 0;
  if (!drawn) return Fail();
  COORD cursor{static_cast<SHORT>(std::min(column_, width_) - 1), y_};
  if (!SetConsoleCursorPosition(screen_, cursor)) return Fail();
}

void Win32Console::ReadRow() {
  std::vector<CHAR_INFO> line(cells_.size());
  SMALL_RECT area{0, y_, static_cast<SHORT>(width_ - 1), y_};
  COORD size{static_cast<SHORT>(width_), 1};
  if (!ReadConsoleOutputW(screen_, line.data(), size, COORD{0, 0}, &area)) return;
  // A glyph outside code page 437 (what another program left) reads as a blank.
  const auto& glyphs = Glyphs();
  for (size_t i = 0; i < cells_.size(); ++i) {
    const auto found = std::find(glyphs.begin(), glyphs.end(), line[i].Char.UnicodeChar);
    uint8_t ch = found == glyphs.end() ? ' ' : static_cast<uint8_t>(found - glyphs.begin());
    cells_[i] = Cell{ch, static_cast<uint8_t>(line[i].Attributes & 0xFF)};
  }
}

void Win32Console::DoDeleteRow() {
  Show();
  if (broken_) return;
  // The rows below move up and a blank row in the current attribute comes in
  // at the bottom of the buffer.
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen_, &info)) return Fail();
  SHORT bottom = static_cast<SHORT>(info.dwSize.Y - 1);
  if (y_ < bottom) {
    SMALL_RECT below{0, static_cast<SHORT>(y_ + 1), static_cast<SHORT>(width_ - 1), bottom};
    CHAR_INFO fill;
    fill.Char.UnicodeChar = L' ';
    fill.Attributes = attr_;
    if (!ScrollConsoleScreenBufferW(screen_, &below, nullptr, COORD{0, y_}, &fill)) return Fail();
    ReadRow();
  } else {
    std::fill(cells_.begin(), cells_.end(), Cell{' ', attr_});
    Show();
  }
}

void Win32Console::DoFinish() {
  if (finished_) return;
  finished_ = true;
  if (dirty_ || held_ > 0) Show();
  if (broken_) return;
  // The console's own colours come back, and a row left with text on it is
  // ended, so the prompt does not land on it.
  SetConsoleTextAttribute(screen_, startAttr_);
  bool text = column_ > 1 ||
              std::any_of(cells_.begin(), cells_.end(), [](Cell c) { return !IsBlankByte(c.ch); });
  if (text) {
    DWORD written = 0;
    WriteConsoleW(screen_, L"\n", 1, &written, nullptr);
  }
}

// Standard output when it is a pipe or a file.
class StdoutSink final : public OutputSink {
 public:
  explicit StdoutSink(HANDLE out) : out_(out) {}
  Code Put(std::string_view bytes) override {
    // A program started without standard output (a service, a scheduled
    // task) writes its console text nowhere.
    if (out_ == nullptr || out_ == INVALID_HANDLE_VALUE || gone_) return kOk;
    while (!bytes.empty()) {
      DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size(), DWORD{1} << 30));
      DWORD written = 0;
      if (!WriteFile(out_, bytes.data(), want, &written, nullptr)) {
        DWORD err = GetLastError();
        // A reader that went away (a pipe into more, closed early) stops
        // nothing: the text goes nowhere from then on, the log keeps it.
        if (err == ERROR_BROKEN_PIPE || err == ERROR_NO_DATA) {
          gone_ = true;
          return kOk;
        }
        return CodeFromWin32Error(err, FileOp::kWrite);
      }
      if (written == 0) return kDiskWriteError;
      bytes.remove_prefix(written);
    }
    return kOk;
  }

 private:
  HANDLE out_;
  bool gone_ = false;
};

}  // namespace

std::unique_ptr<Console> NewWin32Console(void* screen, bool colour) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  DWORD mode = 0;
  if (screen == nullptr || screen == INVALID_HANDLE_VALUE) return nullptr;
  if (!GetConsoleMode(screen, &mode) || !GetConsoleScreenBufferInfo(screen, &info)) return nullptr;
  return std::make_unique<Win32Console>(screen, info, colour);
}

// Windows hands out no file a missing standard handle's number: a file
// opened by the program never becomes the console, and a missing standard
// output is met by the console itself (StdoutSink).
Code KeepStandardHandles() {
  return kOk;
}

std::unique_ptr<Console> NewSystemConsole() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // NO_COLOR set to anything but empty turns colours off, as on a terminal.
  char noColour[2] = {};
  bool colour = GetEnvironmentVariableA("NO_COLOR", noColour, sizeof noColour) == 0;
  if (std::unique_ptr<Console> console = NewWin32Console(out, colour)) return console;
  return std::make_unique<PlainConsole>(std::make_unique<StdoutSink>(out));
}

}  // namespace quillet
