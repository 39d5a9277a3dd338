#include "platform/plain_console.h"

#include <algorithm>

#include "platform/cp437.h"

namespace quillet {

namespace {
constexpr int kScreenRows = 25;
bool IsBlank(uint8_t ch) {
  return ch == ' ' || ch == 0;
}
}  // namespace

void PlainConsole::DoWrite(std::string_view text) {
  for (char c : text) {
    cells_[static_cast<size_t>(column_ - 1)] = static_cast<uint8_t>(c);
    // As on DOS, writing the last column wraps at once.
    if (++column_ > kWidth) EmitRow();
  }
}

void PlainConsole::DoLineEnd() {
  EmitRow();
}

void PlainConsole::DoMoveTo(int column, int /*row*/) {
  column_ = std::clamp(column, 1, kWidth);
}

void PlainConsole::DoClearToEndOfRow() {
  std::fill(cells_.begin() + (column_ - 1), cells_.end(), uint8_t{' '});
}

void PlainConsole::DoDeleteRow() {
  cells_.fill(' ');
}

void PlainConsole::DoFinish() {
  if (finished_) return;
  finished_ = true;
  if (!RowIsBlank()) EmitRow();
  out_.FlushQuietly();
}

bool PlainConsole::RowIsBlank() const {
  return std::all_of(cells_.begin(), cells_.end(), IsBlank);
}

void PlainConsole::EmitRow() {
  auto end = cells_.end();
  while (end != cells_.begin() && IsBlank(*(end - 1))) --end;
  std::string& buf = out_.buffer();
  for (auto it = cells_.begin(); it != end; ++it) {
    // Printable ASCII is its own glyph; only the rest needs the table.
    if (*it >= 0x20 && *it < 0x7F) {
      buf += static_cast<char>(*it);
    } else {
      buf += Cp437Glyph(*it);
    }
  }
  buf += '\n';
  cells_.fill(' ');
  column_ = 1;
  row_ = std::min(row_ + 1, kScreenRows);
  out_.FlushIfFull();
}

}  // namespace quillet
