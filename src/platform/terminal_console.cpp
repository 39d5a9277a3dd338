#include "platform/terminal_console.h"

#include <algorithm>
#include <chrono>

#include "platform/cp437.h"

namespace quillet {

namespace {

// About 20 redraws a second of the row under the cursor.
constexpr int64_t kRedrawMs = 50;
// Changes between two looks at the clock: a pass changes the progress row a
// few times per user, far more often than it needs to be looked at.
constexpr int kChangesPerClockRead = 16;

int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool IsBlankByte(uint8_t ch) {
  return ch == ' ' || ch == 0;
}

// DOS colour bits are blue 1, green 2, red 4; ANSI has them the other way.
int AnsiColour(int dos) {
  return ((dos & 1) << 2) | (dos & 2) | ((dos & 4) >> 2);
}

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

}  // namespace

TerminalConsole::TerminalConsole(OutputSink& sink, TerminalOptions options)
    : out_(sink),
      width_(std::max(options.width, 1)),
      height_(std::max(options.height, 1)),
      colour_(options.colour),
      clock_(options.clock ? std::move(options.clock) : std::function<int64_t()>(SteadyMs)),
      cells_(static_cast<size_t>(width_), Cell{' ', 0x07}),
      lastShown_(clock_() - kRedrawMs) {}

TerminalConsole::TerminalConsole(std::unique_ptr<OutputSink> sink, TerminalOptions options)
    : TerminalConsole(*sink, std::move(options)) {
  owned_ = std::move(sink);
}

void TerminalConsole::DoWrite(std::string_view text) {
  // What fits on the row goes in at once; as on DOS, writing the last
  // column wraps at once.
  while (!text.empty()) {
    size_t room = static_cast<size_t>(width_ - column_ + 1);
    size_t n = std::min(room, text.size());
    Cell* cell = &cells_[static_cast<size_t>(column_ - 1)];
    for (size_t i = 0; i < n; ++i) cell[i] = Cell{static_cast<uint8_t>(text[i]), attr_};
    dirty_ = true;
    column_ += static_cast<int>(n);
    text.remove_prefix(n);
    if (column_ > width_) EndRow();
  }
  if (dirty_) Changed();
}

void TerminalConsole::DoMoveTo(int column, int /*row*/) {
  column_ = std::clamp(column, 1, width_);
}

void TerminalConsole::DoClearToEndOfRow() {
  std::fill(cells_.begin() + (column_ - 1), cells_.end(), Cell{' ', attr_});
  Changed();
}

void TerminalConsole::DoDeleteRow() {
  // The row that moves up from below is the terminal's own empty row.
  std::fill(cells_.begin(), cells_.end(), Cell{' ', 0x07});
  Changed();
}

void TerminalConsole::DoFinish() {
  if (finished_) return;
  finished_ = true;
  if (dirty_) DrawRow();
  // A row left with text on it is ended, so the shell's prompt does not
  // land on it.
  if (DrawnLength() > 0) out_.Append("\r\n");
  out_.FlushQuietly();
}

void TerminalConsole::Changed() {
  dirty_ = true;
  if (--changesUntilClock_ > 0) return;
  changesUntilClock_ = kChangesPerClockRead;
  int64_t now = clock_();
  if (now - lastShown_ < kRedrawMs) return;
  DrawRow();
  out_.Flush();
  lastShown_ = now;
}

void TerminalConsole::EndRow() {
  if (dirty_) DrawRow();
  out_.Append("\r\n");
  std::fill(cells_.begin(), cells_.end(), Cell{' ', 0x07});
  column_ = 1;
  row_ = std::min(row_ + 1, height_);
  // Rows that stay are handed on in batches when they come fast, and at once
  // after a quiet spell, so a slow terminal cannot hold up a pass.
  int64_t now = clock_();
  if (now - lastShown_ >= kRedrawMs) {
    out_.Flush();
    lastShown_ = now;
  } else {
    out_.FlushIfFull();
  }
}

bool TerminalConsole::IsPlain(Cell cell) const {
  return IsBlankByte(cell.ch) && (!colour_ || (cell.attr & 0x70) == 0);
}

size_t TerminalConsole::DrawnLength() const {
  size_t n = cells_.size();
  while (n > 0 && IsPlain(cells_[n - 1])) --n;
  return n;
}

void TerminalConsole::AppendColours(uint8_t attr) {
  // Light grey on black is the DOS default: the terminal's own colours.
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  std::string& out = out_.buffer();
  out += "\x1b[";
  if (fg == 7) {
    out += "39";
  } else {
    AppendNumber(out, (fg & 8 ? 90 : 30) + AnsiColour(fg & 7));
  }
  out += ';';
  if (bg == 0) {
    out += "49";
  } else {
    AppendNumber(out, 40 + AnsiColour(bg));
  }
  out += 'm';
}

void TerminalConsole::DrawRow() {
  std::string& out = out_.buffer();
  const size_t n = DrawnLength();
  out += '\r';
  // Every draw leaves the terminal in its own colours, which stand for 0x07.
  uint8_t shownAttr = 0x07;
  for (size_t i = 0; i < n;) {
    const Cell cell = cells_[i];
    if (colour_ && cell.attr != shownAttr) {
      AppendColours(cell.attr);
      shownAttr = cell.attr;
    }
    // Printable ASCII is its own glyph: a run of it in the colours shown
    // goes out in one piece.
    size_t run = i;
    while (run < n && cells_[run].ch >= 0x20 && cells_[run].ch < 0x7F &&
           (!colour_ || cells_[run].attr == shownAttr)) {
      ++run;
    }
    if (run > i) {
      size_t at = out.size();
      out.resize(at + (run - i));
      for (size_t k = i; k < run; ++k) out[at + (k - i)] = static_cast<char>(cells_[k].ch);
      i = run;
      continue;
    }
    out += Cp437Glyph(cell.ch);
    ++i;
  }
  if (shownAttr != 0x07) out += "\x1b[0m";
  // Erasing after the last column would take the glyph in it, as the
  // terminal's cursor still stands there.
  if (n < cells_.size()) out += "\x1b[K";
  dirty_ = false;
}

}  // namespace quillet
