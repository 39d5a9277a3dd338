#ifndef QUILLET_PLATFORM_PLAIN_CONSOLE_H_
#define QUILLET_PLATFORM_PLAIN_CONSOLE_H_

#include <array>
#include <cstdint>
#include <memory>

#include "platform/console.h"
#include "platform/console_output.h"

namespace quillet {

// The console for a pipe, a file or a cron mail: only the rows that would
// stay on an 80-column screen, as UTF-8 text with trailing blanks removed.
// It holds one row; a row is emitted when it is ended by a line end or by
// writing past its last column, and at Finish when it holds anything.
// Colours are ignored.
class PlainConsole final : public Console {
 public:
  static constexpr int kWidth = 80;

  explicit PlainConsole(OutputSink& sink) : out_(sink) { cells_.fill(' '); }
  explicit PlainConsole(std::unique_ptr<OutputSink> sink) : owned_(std::move(sink)), out_(*owned_) {
    cells_.fill(' ');
  }
  ~PlainConsole() override { DoFinish(); }

 protected:
  void DoWrite(std::string_view text) override;
  void DoLineEnd() override;
  int DoColumn() override { return column_; }
  int DoRow() override { return row_; }
  // The program only moves within its row, so only the column changes.
  void DoMoveTo(int column, int row) override;
  void DoClearToEndOfRow() override;
  void DoDeleteRow() override;
  uint8_t DoAttribute() override { return attr_; }
  void DoSetAttribute(uint8_t attribute) override { attr_ = attribute; }
  int DoRightEdge() override { return kWidth - 1; }
  void DoFinish() override;

 private:
  void EmitRow();
  bool RowIsBlank() const;

  std::unique_ptr<OutputSink> owned_;
  ConsoleOutput out_;
  std::array<uint8_t, kWidth> cells_;
  int column_ = 1;
  // Counts rows as a 25-row screen would, for callers that ask.
  int row_ = 1;
  uint8_t attr_ = 0x07;
  bool finished_ = false;
};

}  // namespace quillet

#endif  // QUILLET_PLATFORM_PLAIN_CONSOLE_H_
