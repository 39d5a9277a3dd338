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
  // What fits on the row goes in at once; as on DOS, writing the last
  // column wraps at once.
  while (!text.empty()) {
    size_t room = static_cast<size_t>(kWidth - column_ + 1);
    size_t n = std::min(room, text.size());
    std::copy_n(text.data(), n, cells_.begin() + (column_ - 1));
    column_ += static_cast<int>(n);
    text.remove_prefix(n);
    if (column_ > kWidth) EmitRow();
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
  for (auto it = cells_.begin(); it != end;) {
    // Printable ASCII is its own glyph and goes out a run at a time; only
    // the rest needs the table.
    auto run = it;
    while (run != end && *run >= 0x20 && *run < 0x7F) ++run;
    if (run != it) {
      buf.append(reinterpret_cast<const char*>(&*it), static_cast<size_t>(run - it));
      it = run;
      continue;
    }
    buf += Cp437Glyph(*it);
    ++it;
  }
  buf += '\n';
  cells_.fill(' ');
  column_ = 1;
  row_ = std::min(row_ + 1, kScreenRows);
  out_.FlushIfFull();
}

}  // namespace quillet
