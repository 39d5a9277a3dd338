/*
 * Bytes given to Feed are sorted into controls, escape sequences and glyphs, and each glyph is
 * stored with the current colours in a grid that grows downward as rows are touched. Cursor,
 * colours and a held wrap carry over from one Feed to the next, but a sequence cut off at the end
 * of the bytes does not, so each call must hold whole sequences. The grid and the counters are
 * then read back, with rows and columns counted from 1.
 */
#ifndef QUILLET_TESTS_CONSOLE_VT_SCREEN_H_
#define QUILLET_TESTS_CONSOLE_VT_SCREEN_H_

#include <string>
#include <string_view>
#include <vector>

namespace quillet::testing {

// A small model of an xterm-like terminal, enough to read back what the
// terminal renderer drew: UTF-8 text, CR, LF, SGR colours and erase to end
// of line, auto-wrap with the cursor held at the last column until the next
// glyph. Anything else is counted as a stray control, which no output may
// contain.
class VtScreen {
 public:
  struct Cell {
    char32_t ch = U' ';
    int fg = 39;
    int bg = 49;
  };

  explicit VtScreen(int width) : width_(width) {}

  void Feed(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == '\r') {
        col_ = 1;
        // Were the wrap still held, a glyph after a full row and a CR would land in the next row
        // instead of overwriting column 1.
        pendingWrap_ = false;
        ++i;
      } else if (b == '\n') {
        // LF keeps the column; only CR or a wrap sets it back to 1.
        ++row_;
        pendingWrap_ = false;
        ++i;
      } else if (b == 0x1B) {
        i = Escape(bytes, i);
      } else if (b < 0x20 || b == 0x7F) {
        ++strayControls;
        ++i;
      } else {
        i = Glyph(bytes, i);
      }
    }
  }

  // The glyphs of `row` (1-based) as UTF-8, trailing blanks removed.
  std::string RowText(int row) const {
    std::string text;
    if (row < 1 || row > static_cast<int>(rows_.size())) return text;
    for (const Cell& c : rows_[static_cast<size_t>(row - 1)]) Encode(text, c.ch);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // `column` must lie in 1 to the width. A row not reached yet is added blank, which raises
  // rows().
  Cell At(int column, int row) { return RowCells(row)[static_cast<size_t>(column - 1)]; }
  int rows() const { return static_cast<int>(rows_.size()); }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return col_; }

  int strayControls = 0;
  int colourChanges = 0;
  int erases = 0;

 private:
  // The reference holds only until a later call adds rows.
  std::vector<Cell>& RowCells(int row) {
    while (static_cast<int>(rows_.size()) < row) {
      rows_.emplace_back(static_cast<size_t>(width_));
    }
    return rows_[static_cast<size_t>(row - 1)];
  }

  size_t Escape(std::string_view bytes, size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      ++strayControls;
      // Only the ESC is consumed, so the byte behind it is read as ordinary input.
      return i + 1;
    }
    size_t j = i + 2;
    // The initial 0 stands for an empty list, so ESC[m resets the colours and ESC[K erases;
    // "0;97;44" gives 0, 97 and 44.
    std::vector<int> params{0};
    while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
      if (bytes[j] == ';') {
        params.push_back(0);
      } else {
        params.back() = params.back() * 10 + (bytes[j] - '0');
      }
      ++j;
    }
    if (j >= bytes.size()) {
      ++strayControls;
      return j;
    }
    if (bytes[j] == 'm') {
      // Counted once per sequence, however many parameters it has.
      ++colourChanges;
      for (int p : params) Sgr(p);
    } else if (bytes[j] == 'K' && params == std::vector<int>{0}) {
      ++erases;
      auto& cells = RowCells(row_);
      // With a wrap held, col_ is still the last column, so the glyph there is erased too.
      for (int c = col_; c <= width_; ++c) cells[static_cast<size_t>(c - 1)] = Cell{U' ', 39, bg_};
    } else {
      ++strayControls;
    }
    return j + 1;
  }

  void Sgr(int p) {
    if (p == 0) {
      fg_ = 39;
      bg_ = 49;
    } else if ((p >= 30 && p <= 37) || p == 39 || (p >= 90 && p <= 97)) {
      fg_ = p;
    } else if ((p >= 40 && p <= 47) || p == 49) {
      bg_ = p;
    } else {
      ++strayControls;
    }
  }

  size_t Glyph(std::string_view bytes, size_t i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    char32_t cp = b;
    size_t len = 1;
    if (b >= 0xE0) {
      len = 3;
      cp = b & 0x0Fu;
    } else if (b >= 0xC0) {
      len = 2;
      cp = b & 0x1Fu;
    }
    // E2 94 80 starts as 2, becomes 0x94, then 0x2500.
    for (size_t k = 1; k < len && i + k < bytes.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3Fu);
    }
    // These code points are counted as stray but still take a cell.
    if (cp >= 0x80 && cp <= 0x9F) ++strayControls;
    if (pendingWrap_) {
      col_ = 1;
      ++row_;
      pendingWrap_ = false;
    }
    RowCells(row_)[static_cast<size_t>(col_ - 1)] = Cell{cp, fg_, bg_};
    if (col_ == width_) {
      pendingWrap_ = true;
    } else {
      ++col_;
    }
    return i + len;
  }

  static void Encode(std::string& out, char32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  int width_;
  int col_ = 1;
  int row_ = 1;
  bool pendingWrap_ = false;
  int fg_ = 39;
  int bg_ = 49;
  std::vector<std::vector<Cell>> rows_;
};

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_CONSOLE_VT_SCREEN_H_
