/*
 * Checks ScreenConsole as a grid of cells, each with a character and an attribute, on screens
 * small enough to trace by hand. The tests write, move, clear and delete, then read back cells,
 * rows or the whole text along with the cursor. They pin down when the screen scrolls, which
 * attribute a new blank takes and what stays untouched.
 */
#include "platform/screen_console.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

// Rows of a small screen filled with letters, so moved rows can be told apart.
void FillRows(ScreenConsole& con) {
  // The screen must be wider than three columns, or the last write would wrap and scroll the first
  // row away. The cursor is left in column 4 of the bottom row, which the tests that scroll or
  // delete there build on.
  for (int r = 1; r <= con.height(); ++r) {
    con.MoveTo(1, r);
    con.Write(std::string(3, static_cast<char>('a' + r - 1)));
  }
}

TEST(ScreenConsole, WritingPastTheLastColumnWrapsAtOnce) {
  ScreenConsole con(10, 4);
  con.Write("0123456789");
  // The cursor has already moved on to the next row.
  EXPECT_EQ(con.cursorColumn(), 1);
  EXPECT_EQ(con.cursorRow(), 2);
  con.Write("AB");
  EXPECT_EQ(con.RowText(1), "0123456789");
  EXPECT_EQ(con.RowText(2), "AB");
  EXPECT_EQ(con.Column(), 3);
  EXPECT_EQ(con.Row(), 2);
  EXPECT_EQ(con.RightEdge(), 9);
}

TEST(ScreenConsole, LineEndOnTheBottomRowScrollsInABlankRowOfTheCurrentAttribute) {
  ScreenConsole con(5, 3);
  FillRows(con);
  con.SetAttribute(0x1E);
  con.LineEnd();
  // Row "aaa" has scrolled off, and the new blank bottom row adds no line to the text.
  EXPECT_EQ(con.Text(), "bbb\nccc\n");
  EXPECT_EQ(con.cursorRow(), 3);
  EXPECT_EQ(con.cursorColumn(), 1);
  for (int c = 1; c <= 5; ++c) {
    EXPECT_EQ(con.At(c, 3).ch, ' ');
    EXPECT_EQ(con.At(c, 3).attr, 0x1E);
  }
  // The rows that moved keep their attributes.
  EXPECT_EQ(con.At(1, 2).attr, 0x07);
}

TEST(ScreenConsole, WritingTheBottomRightCellScrolls) {
  ScreenConsole con(4, 2);
  // "abcd" fills row 1 and wraps; "h" fills the last cell, and the wrap from there scrolls "abcd"
  // away at once, without waiting for another character.
  con.Write("abcdefgh");
  EXPECT_EQ(con.Text(), "efgh\n");
  EXPECT_EQ(con.cursorRow(), 2);
  EXPECT_EQ(con.cursorColumn(), 1);
}

TEST(ScreenConsole, ClearToEndOfRowUsesTheCurrentAttributeAndKeepsTheCursor) {
  ScreenConsole con(8, 2);
  con.Write("abcdefgh");
  // The eight characters filled row 1 and wrapped the cursor to row 2, so it has to be brought
  // back first.
  con.MoveTo(4, 1);
  con.SetAttribute(0x40);
  con.ClearToEndOfRow();
  EXPECT_EQ(con.RowText(1), "abc");
  EXPECT_EQ(con.At(3, 1).attr, 0x07);
  for (int c = 4; c <= 8; ++c) EXPECT_EQ(con.At(c, 1).attr, 0x40);
  EXPECT_EQ(con.cursorColumn(), 4);
  EXPECT_EQ(con.cursorRow(), 1);
}

TEST(ScreenConsole, DeleteRowMovesTheRowsBelowUpAndBlanksTheBottomRow) {
  ScreenConsole con(5, 4);
  FillRows(con);
  // The cursor's row decides what is deleted; its column plays no part and must be the same
  // afterwards.
  con.MoveTo(2, 2);
  con.SetAttribute(0x10);
  con.DeleteRow();
  EXPECT_EQ(con.RowText(1), "aaa");
  EXPECT_EQ(con.RowText(2), "ccc");
  EXPECT_EQ(con.RowText(3), "ddd");
  EXPECT_EQ(con.RowText(4), "");
  EXPECT_EQ(con.At(1, 4).attr, 0x10);
  // "ddd" moved up from row 4 with its own attribute; only the blank row that came in below takes
  // 0x10.
  EXPECT_EQ(con.At(1, 3).attr, 0x07);
  EXPECT_EQ(con.cursorColumn(), 2);
  EXPECT_EQ(con.cursorRow(), 2);
}

TEST(ScreenConsole, DeletingTheBottomRowBlanksIt) {
  ScreenConsole con(5, 3);
  FillRows(con);
  con.SetAttribute(0x2A);
  // No move is needed: FillRows left the cursor on the bottom row. With nothing below to move up,
  // only the blanking is left.
  con.DeleteRow();
  EXPECT_EQ(con.RowText(2), "bbb");
  EXPECT_EQ(con.RowText(3), "");
  EXPECT_EQ(con.At(5, 3).attr, 0x2A);
}

TEST(ScreenConsole, WritesTakeTheAttributeOfTheirMoment) {
  ScreenConsole con(10, 2);
  con.SetAttribute(0x1F);
  con.Write('x');
  // A change of attribute applies to later writes only; the "x" already on the screen keeps 0x1F.
  con.SetAttribute(0x4E);
  con.Write("yz");
  EXPECT_EQ(con.At(1, 1).attr, 0x1F);
  EXPECT_EQ(con.At(2, 1).attr, 0x4E);
  EXPECT_EQ(con.At(3, 1).attr, 0x4E);
  EXPECT_EQ(con.Attribute(), 0x4E);
}

TEST(ScreenConsole, MoveToStaysInsideTheWindow) {
  ScreenConsole con(10, 5);
  // The column comes first, then the row, and each is limited on its own: column 0 becomes 1 while
  // row 9 becomes 5, the last.
  con.MoveTo(0, 9);
  EXPECT_EQ(con.cursorColumn(), 1);
  EXPECT_EQ(con.cursorRow(), 5);
  con.MoveTo(11, -3);
  EXPECT_EQ(con.cursorColumn(), 10);
  EXPECT_EQ(con.cursorRow(), 1);
}

TEST(ScreenConsole, TextTreatsNulAsBlank) {
  // The explicit length keeps the two NULs in the string; they are trimmed from the end of the row
  // like the blank before them.
  ScreenConsole con(10, 3);
  con.Write(std::string("ab \0\0", 5));
  con.LineEnd();
  EXPECT_EQ(con.Text(), "ab\n");
}

}  // namespace
}  // namespace quillet
