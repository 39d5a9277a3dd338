/*
 * Polls for a user break before handing an operation to the renderer, so even a query such as Row
 * can end the run.
 */
#include "platform/console.h"

#include "platform/end.h"
#include "platform/user_break.h"

namespace quillet {

namespace {
void CheckBreak() {
  // Taking the break clears its mark; while breaks are held TakeBreak returns false, so
  // FatalExit's report gets through.
  if (TakeBreak()) EndRun(kUserBreak);
}
}  // namespace

void Console::Write(std::string_view text) {
  CheckBreak();
  DoWrite(text);
}
void Console::LineEnd() {
  CheckBreak();
  // Counted after the check, so a line end stopped by a break leaves LineEnds unchanged.
  ++lineEnds_;
  DoLineEnd();
}
int Console::Column() {
  CheckBreak();
  return DoColumn();
}
int Console::Row() {
  CheckBreak();
  return DoRow();
}
void Console::MoveTo(int column, int row) {
  CheckBreak();
  DoMoveTo(column, row);
}
void Console::ClearToEndOfRow() {
  CheckBreak();
  DoClearToEndOfRow();
}
void Console::DeleteRow() {
  CheckBreak();
  DoDeleteRow();
}
uint8_t Console::Attribute() {
  CheckBreak();
  return DoAttribute();
}
void Console::SetAttribute(uint8_t attribute) {
  CheckBreak();
  DoSetAttribute(attribute);
}
int Console::RightEdge() {
  CheckBreak();
  return DoRightEdge();
}

}  // namespace quillet
