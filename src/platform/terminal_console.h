#ifndef QUILLET_PLATFORM_TERMINAL_CONSOLE_H_
#define QUILLET_PLATFORM_TERMINAL_CONSOLE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/console_output.h"

namespace quillet {

struct TerminalOptions {
  int width = 80;   // columns of the terminal
  int height = 25;  // rows of the terminal, for Row()
  bool colour = true;
  // Milliseconds of a monotonic clock; the steady clock when empty.
  std::function<int64_t()> clock;
};

// The console on an ANSI/VT terminal. The renderer keeps the cursor's row as
// cells and draws it whole, so DOS wrapping holds whatever the terminal's
// own wrap mode is. A row that is ended (line end, wrap) is always drawn; the
// row under the cursor, which the pass overwrites for every user, is redrawn
// at most about every 50 ms, and at Finish.
class TerminalConsole final : public Console {
 public:
  TerminalConsole(OutputSink& sink, TerminalOptions options);
  TerminalConsole(std::unique_ptr<OutputSink> sink, TerminalOptions options);
  ~TerminalConsole() override { DoFinish(); }

 protected:
  void DoWrite(std::string_view text) override;
  void DoLineEnd() override { EndRow(); }
  int DoColumn() override { return column_; }
  int DoRow() override { return row_; }
  // The program only moves within its row, so only the column changes.
  void DoMoveTo(int column, int row) override;
  void DoClearToEndOfRow() override;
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

  // The row changed: redraw it when the last draw is old enough.
  void Changed();
  void EndRow();
  // Appends the whole row, from column 1, to the output.
  void DrawRow();
  // Cells from here on look like the terminal's own empty row.
  size_t DrawnLength() const;
  bool IsPlain(Cell cell) const;
  void AppendColours(uint8_t attr);

  std::unique_ptr<OutputSink> owned_;
  ConsoleOutput out_;
  int width_;
  int height_;
  bool colour_;
  std::function<int64_t()> clock_;
  std::vector<Cell> cells_;
  int column_ = 1;
  int row_ = 1;
  uint8_t attr_ = 0x07;
  bool dirty_ = false;  // the row differs from what the terminal shows
  int changesUntilClock_ = 0;
  int64_t lastShown_;  // when output was last handed to the terminal
  bool finished_ = false;
};

}  // namespace quillet

#endif  // QUILLET_PLATFORM_TERMINAL_CONSOLE_H_
