/*
 * Keeps a text screen as one vector of cells, row after row, and applies each console operation to
 * it at once. Writes and clears start at the cursor, which stays inside the screen between calls.
 * A filled row or a line end moves it down, or scrolls the cells when it is on the bottom row.
 */
#include "platform/screen_console.h"

#include <algorithm>

namespace quillet {

namespace {
bool IsBlank(uint8_t ch) {
  return ch == ' ' || ch == 0;
}
}  // namespace

ScreenConsole::ScreenConsole(int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      cells_(static_cast<size_t>(width_) * static_cast<size_t>(height_)) {}

const Cell& ScreenConsole::At(int column, int row) const {
  // Both are 1-based and must be in range: at width 80, column 3 of row 2 is index 1 * 80 + 2 =
  // 82.
  return cells_[static_cast<size_t>(row - 1) * static_cast<size_t>(width_) +
                static_cast<size_t>(column - 1)];
}

Cell& ScreenConsole::CellAt(int column, int row) {
  return cells_[static_cast<size_t>(row - 1) * static_cast<size_t>(width_) +
                static_cast<size_t>(column - 1)];
}

std::string ScreenConsole::RowText(int row) const {
  std::string text;
  for (int c = 1; c <= width_; ++c) text += static_cast<char>(At(c, row).ch);
  // Only trailing blanks go; a zero byte between other characters stays in the text.
  size_t end = text.size();
  while (end > 0 && IsBlank(static_cast<uint8_t>(text[end - 1]))) --end;
  text.resize(end);
  return text;
}

std::string ScreenConsole::Text() const {
  std::string text;
  for (int r = 1; r <= row_; ++r) {
    if (r > 1) text += '\n';
    text += RowText(r);
  }
  return text;
}

void ScreenConsole::DoWrite(std::string_view text) {
  for (char c : text) {
    CellAt(column_, row_) = Cell{static_cast<uint8_t>(c), attr_};
    // The DOS cursor wraps as soon as the last column is written.
    if (++column_ > width_) DoLineEnd();
  }
}

void ScreenConsole::DoLineEnd() {
  column_ = 1;
  if (row_ < height_) {
    ++row_;
  } else {
    Scroll();
  }
}

void ScreenConsole::DoMoveTo(int column, int row) {
  column_ = std::clamp(column, 1, width_);
  row_ = std::clamp(row, 1, height_);
}

void ScreenConsole::DoClearToEndOfRow() {
  for (int c = column_; c <= width_; ++c) CellAt(c, row_) = Cell{' ', attr_};
}

void ScreenConsole::DoDeleteRow() {
  auto rowStart = [this](int row) {
    return cells_.begin() + static_cast<std::ptrdiff_t>(row - 1) * width_;
  };
  // On the bottom row the source range is empty, so nothing is copied and the fill alone blanks
  // the row.
  std::copy(rowStart(row_ + 1), cells_.end(), rowStart(row_));
  std::fill(rowStart(height_), cells_.end(), Cell{' ', attr_});
}

void ScreenConsole::Scroll() {
  // The same as deleting the top row.
  std::copy(cells_.begin() + width_, cells_.end(), cells_.begin());
  std::fill(cells_.end() - width_, cells_.end(), Cell{' ', attr_});
}

}  // namespace quillet
