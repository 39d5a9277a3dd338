#ifndef QUILLET_PLATFORM_SCREEN_CONSOLE_H_
#define QUILLET_PLATFORM_SCREEN_CONSOLE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"

namespace quillet {

// One character cell of the screen: a code page 437 byte and its attribute.
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

// An in-memory W x H text screen with the DOS semantics: wrap after the last
// column, scroll at the bottom, clear to end of row, delete row. For tests.
class ScreenConsole final : public Console {
 public:
  explicit ScreenConsole(int width = 80, int height = 25);

  int width() const { return width_; }
  int height() const { return height_; }
  // The cell at 1-based `column` and `row`.
  const Cell& At(int column, int row) const;
  // The bytes of `row` with trailing blanks removed.
  std::string RowText(int row) const;
  // Every row from the top to the cursor's row, each as RowText, joined by "\n".
  std::string Text() const;
  int cursorColumn() const { return column_; }
  int cursorRow() const { return row_; }

 protected:
  void DoWrite(std::string_view text) override;
  void DoLineEnd() override;
  int DoColumn() override { return column_; }
  int DoRow() override { return row_; }
  void DoMoveTo(int column, int row) override;
  void DoClearToEndOfRow() override;
  void DoDeleteRow() override;
  uint8_t DoAttribute() override { return attr_; }
  void DoSetAttribute(uint8_t attribute) override { attr_ = attribute; }
  int DoRightEdge() override { return width_ - 1; }
  void DoFinish() override {}

 private:
  void Scroll();
  Cell& CellAt(int column, int row);

  int width_;
  int height_;
  std::vector<Cell> cells_;
  int column_ = 1;
  int row_ = 1;
  uint8_t attr_ = 0x07;
};

}  // namespace quillet

#endif  // QUILLET_PLATFORM_SCREEN_CONSOLE_H_
