#ifndef QUILLET_PLATFORM_CONSOLE_H_
#define QUILLET_PLATFORM_CONSOLE_H_

#include <cstdint>
#include <memory>
#include <string_view>

namespace quillet {

// The DOS text console the program draws on. Columns and rows count from 1
// at the top-left corner; characters are code page 437 bytes. Every
// operation first checks for a user break (Ctrl-C, SIGTERM) and ends the run
// with code 255 when one is pending. Renderers implement the Do* methods.
class Console {
 public:
  virtual ~Console() = default;

  // Writes bytes at the cursor in the current attribute, wrapping after the
  // last column and scrolling below the bottom row.
  void Write(std::string_view text);
  void Write(char c) { Write(std::string_view(&c, 1)); }
  // Moves to column 1 of the next row.
  void LineEnd();
  int Column();
  int Row();
  // Moves the cursor within the window.
  void MoveTo(int column, int row);
  // Blanks from the cursor to the right edge in the current attribute.
  void ClearToEndOfRow();
  // Removes the cursor's row; the rows below move up.
  void DeleteRow();
  uint8_t Attribute();
  void SetAttribute(uint8_t attribute);
  // The window's right edge as a 0-based column: 79 on 80 columns.
  int RightEdge();
  // Hands everything still held to the output; called once at the end.
  void Finish() { DoFinish(); }
  // How many line ends were written so far: whoever wrote a line can tell
  // whether another followed it.
  uint64_t LineEnds() const { return lineEnds_; }

 protected:
  virtual void DoWrite(std::string_view text) = 0;
  virtual void DoLineEnd() = 0;
  virtual int DoColumn() = 0;
  virtual int DoRow() = 0;
  virtual void DoMoveTo(int column, int row) = 0;
  virtual void DoClearToEndOfRow() = 0;
  virtual void DoDeleteRow() = 0;
  virtual uint8_t DoAttribute() = 0;
  virtual void DoSetAttribute(uint8_t attribute) = 0;
  virtual int DoRightEdge() = 0;
  virtual void DoFinish() = 0;

 private:
  uint64_t lineEnds_ = 0;
};

// A console that hands every operation to another one; a wrapper overrides
// only what it watches (a test's break at a given line, a tool's progress).
class ConsoleWrapper : public Console {
 public:
  explicit ConsoleWrapper(Console& inner) : inner_(inner) {}

 protected:
  void DoWrite(std::string_view text) override { inner_.Write(text); }
  void DoLineEnd() override { inner_.LineEnd(); }
  int DoColumn() override { return inner_.Column(); }
  int DoRow() override { return inner_.Row(); }
  void DoMoveTo(int column, int row) override { inner_.MoveTo(column, row); }
  void DoClearToEndOfRow() override { inner_.ClearToEndOfRow(); }
  void DoDeleteRow() override { inner_.DeleteRow(); }
  uint8_t DoAttribute() override { return inner_.Attribute(); }
  void DoSetAttribute(uint8_t attribute) override { inner_.SetAttribute(attribute); }
  int DoRightEdge() override { return inner_.RightEdge(); }
  void DoFinish() override { inner_.Finish(); }

  Console& inner_;
};

// The console of this process: the terminal renderer when standard output is
// a terminal and TERM is not "dumb", else the plain renderer.
std::unique_ptr<Console> NewSystemConsole();

}  // namespace quillet

#endif  // QUILLET_PLATFORM_CONSOLE_H_
