/*
 * Drives the terminal renderer with DOS-style output and checks both the bytes it sends and the
 * picture those bytes make. TermRig joins the renderer to a capturing sink and a hand-moved clock;
 * a test writes through the console, then replays the captured bytes into a VtScreen to read
 * cells, rows and cursor. Since the renderer holds output back according to time, most tests call
 * Finish before taking the screen, while the timing tests look at the sink earlier. Expected
 * glyphs come from the CP437 table.
 */
#include "platform/terminal_console.h"

#include <gtest/gtest.h>

#include <string>

#include "console/cp437_table.h"
#include "console/string_sink.h"
#include "console/vt_screen.h"
#include "platform/end.h"

namespace quillet {
namespace {

using testing::StringSink;
using testing::VtScreen;

// A terminal renderer over a captured output and a clock the test moves.
struct TermRig {
  // The clock lambda holds this rig's address, so a rig must stay where it was built; a copied or
  // moved one would still read the old clock.
  explicit TermRig(int w = 80, bool colour = true)
      : width(w), con(sink, TerminalOptions{w, 25, colour, [this] {
                                              ++clockReads;
                                              // The step is added before the time is returned, so
                                              // with a step of 1 the first look gives 1001.
                                              now += step;
                                              return now;
                                            }}) {}

  // Replays everything captured so far into a new screen. The result is a snapshot: console calls
  // made afterwards do not show in it.
  VtScreen Screen() const {
    VtScreen screen(width);
    screen.Feed(sink.out);
    return screen;
  }
  // Draws of a row: a carriage return that is not part of a row end.
  int Draws() const {
    int n = 0;
    for (size_t i = 0; i < sink.out.size(); ++i) {
      // A carriage return that is the last byte counts as a draw too, as no line feed follows it.
      // "\rab\r\n\rcd" gives 2.
      if (sink.out[i] == '\r' && (i + 1 == sink.out.size() || sink.out[i + 1] != '\n')) ++n;
    }
    return n;
  }

  int width;
  int64_t now = 1000;
  int64_t step = 0;  // milliseconds that pass at each look at the clock
  int clockReads = 0;
  StringSink sink;
  // Declared last because members are built in this order: the sink, the time and the counter must
  // exist before the renderer can use them.
  TerminalConsole con;
};

// Replaces the text of the current row and leaves the row open, so the next call overwrites it.
// That is three console calls for each change.
void Progress(Console& con, const std::string& text) {
  con.MoveTo(1, con.Row());
  con.ClearToEndOfRow();
  con.Write(text);
}

TEST(TerminalConsole, EveryByteReachesTheTerminalAsItsGlyph) {
  TermRig rig;
  std::string all;
  // Includes 0x0A, 0x0D and 0x1B, which must arrive as glyphs and not act as controls.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  rig.con.Write(all);
  rig.con.LineEnd();
  rig.con.Finish();
  VtScreen screen = rig.Screen();
  EXPECT_EQ(screen.strayControls, 0);
  for (int i = 0; i < 256; ++i) {
    const int column = i % 80 + 1;
    const int row = i / 80 + 1;
    EXPECT_EQ(screen.At(column, row).ch, testing::kCp437[i]) << i;
  }
  // 256 bytes are three rows of 80 and 16 more, so the text stops in row 4 and LineEnd moves to
  // row 5.
  EXPECT_EQ(screen.cursorRow(), 5);
}

TEST(TerminalConsole, DosColoursMapToAnsi) {
  struct Case {
    uint8_t attr;
    int fg, bg;
  };
  // The low four bits are the foreground, the high ones the background. DOS and ANSI number
  // colours differently: 0x1F is bright white on blue, so 97 and 44. Grey text (7) and black
  // background (0) become the terminal's defaults, 39 and 49.
  const Case cases[] = {
      {0x07, 39, 49}, {0x00, 30, 49}, {0x01, 34, 49}, {0x02, 32, 49}, {0x03, 36, 49},
      {0x04, 31, 49}, {0x05, 35, 49}, {0x06, 33, 49}, {0x08, 90, 49}, {0x09, 94, 49},
      {0x0A, 92, 49}, {0x0B, 96, 49}, {0x0C, 91, 49}, {0x0D, 95, 49}, {0x0E, 93, 49},
      {0x0F, 97, 49}, {0x1F, 97, 44}, {0x19, 94, 44}, {0x10, 30, 44}, {0x3B, 96, 46},
      {0x38, 90, 46}, {0x4E, 93, 41}, {0x4C, 91, 41}, {0x27, 39, 42}, {0x60, 30, 43},
      {0x5A, 92, 45}, {0x70, 30, 47},
  };
  TermRig rig;
  for (const Case& c : cases) {
    rig.con.SetAttribute(c.attr);
    rig.con.Write('X');
  }
  rig.con.LineEnd();
  rig.con.Finish();
  VtScreen screen = rig.Screen();
  int column = 1;
  for (const Case& c : cases) {
    VtScreen::Cell cell = screen.At(column++, 1);
    EXPECT_EQ(cell.ch, U'X');
    EXPECT_EQ(cell.fg, c.fg) << std::hex << int(c.attr);
    EXPECT_EQ(cell.bg, c.bg) << std::hex << int(c.attr);
  }
  // The row that follows is back in the terminal's own colours.
  rig.con.Write('y');
  EXPECT_EQ(screen.strayControls, 0);
}

TEST(TerminalConsole, WithoutColourNoColourIsSentAndBlankBandsVanish) {
  TermRig rig(80, /*colour=*/false);
  rig.con.SetAttribute(0x1F);
  rig.con.Write(" \xDA\xC4\xBF");
  rig.con.ClearToEndOfRow();
  rig.con.LineEnd();
  rig.con.Finish();
  VtScreen screen = rig.Screen();
  EXPECT_EQ(screen.colourChanges, 0);
  EXPECT_EQ(screen.RowText(1), " \u250C\u2500\u2510");
  // Column 5 is the first cell after the four written ones, so it belongs to the cleared band.
  EXPECT_EQ(screen.At(5, 1).bg, 49);
}

TEST(TerminalConsole, AColouredBlankBandReachesTheLastColumn) {
  TermRig rig;
  rig.con.SetAttribute(0x10);
  rig.con.ClearToEndOfRow();
  rig.con.LineEnd();
  rig.con.SetAttribute(0x07);
  rig.con.Write("next");
  rig.con.LineEnd();
  rig.con.Finish();
  VtScreen screen = rig.Screen();
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(screen.At(c, 1).bg, 44) << c;
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(screen.At(c, 2).bg, 49) << c;
  EXPECT_EQ(screen.RowText(2), "next");
}

TEST(TerminalConsole, WrapsAsDosDoes) {
  TermRig rig;
  const std::string full(80, 'x');
  // 80 characters fill row 1 and "yy" takes columns 1 and 2 of row 2, which leaves the cursor at
  // column 3.
  rig.con.Write(full + "yy");
  EXPECT_EQ(rig.con.Column(), 3);
  rig.con.LineEnd();
  rig.con.Write(full);
  EXPECT_EQ(rig.con.Column(), 1);
  // The cursor wrapped when column 80 was written, so this leaves a blank row.
  rig.con.LineEnd();
  rig.con.Write("z");
  rig.con.Finish();
  VtScreen screen = rig.Screen();
  EXPECT_EQ(screen.RowText(1), full);
  EXPECT_EQ(screen.RowText(2), "yy");
  EXPECT_EQ(screen.RowText(3), full);
  EXPECT_EQ(screen.RowText(4), "");
  EXPECT_EQ(screen.RowText(5), "z");
  EXPECT_EQ(screen.strayControls, 0);
}

TEST(TerminalConsole, WidthComesFromTheTerminal) {
  TermRig rig(132);
  EXPECT_EQ(rig.con.RightEdge(), 131);
  rig.con.Write(std::string(133, 'w'));
  EXPECT_EQ(rig.con.Column(), 2);
  rig.con.Finish();
  VtScreen screen = rig.Screen();
  EXPECT_EQ(screen.RowText(1), std::string(132, 'w'));
  EXPECT_EQ(screen.RowText(2), "w");
}

TEST(TerminalConsole, ALogEchoIsNotClearedFirst) {
  TermRig rig;
  Progress(rig.con, "#     7: Somebody Long");
  rig.con.MoveTo(1, rig.con.Row());
  rig.con.Write("! hi");
  rig.con.LineEnd();
  rig.con.Finish();
  // "! hi" covers only columns 1 to 4; the two blanks, the 7 and the name behind it are left from
  // the progress text.
  EXPECT_EQ(rig.Screen().RowText(1), "! hi  7: Somebody Long");
}

TEST(TerminalConsole, AnOverwrittenRowIsDrawnRarelyAndEndsRight) {
  TermRig rig;  // the clock stands still
  for (int i = 1; i <= 100000; ++i)
    Progress(rig.con, std::string("#").append(std::to_string(i)) + ": User");
  EXPECT_LE(rig.Draws(), 1);
  EXPECT_LT(rig.sink.out.size(), 200u);
  rig.con.Finish();
  VtScreen screen = rig.Screen();
  // With the clock still, no redraw falls due for the last change, so Finish has to bring the
  // final text out.
  EXPECT_EQ(screen.RowText(1), "#100000: User");
  EXPECT_EQ(screen.rows(), 1);
  // Finish ends a row left with text on it.
  EXPECT_EQ(screen.cursorRow(), 2);
}

TEST(TerminalConsole, AnOverwrittenRowIsRedrawnAboutTwentyTimesASecond) {
  TermRig rig;
  rig.step = 1;
  // Counts console calls, three for each Progress, not rows.
  const int changes = 3 * 200000;
  for (int i = 1; i <= changes / 3; ++i)
    Progress(rig.con, std::string("#").append(std::to_string(i)) + ": User");
  // Each look at the clock moved it 1 ms on.
  const int elapsedMs = rig.clockReads;
  // At most one draw per 50 ms plus the first, and at least one per 100 ms: 1000 ms would allow 10
  // to 21 draws.
  EXPECT_LE(rig.Draws(), elapsedMs / 50 + 1);
  EXPECT_GE(rig.Draws(), elapsedMs / 100);
  // The clock is not read for every change.
  EXPECT_LT(rig.clockReads, changes / 4);
  rig.con.MoveTo(1, rig.con.Row());
  rig.con.ClearToEndOfRow();
  rig.con.Finish();
  VtScreen screen = rig.Screen();
  // The cleared row is blank on the terminal too, and not ended.
  EXPECT_EQ(screen.RowText(1), "");
  EXPECT_EQ(screen.cursorRow(), 1);
}

TEST(TerminalConsole, EveryRowThatStaysIsDrawn) {
  TermRig rig;  // the clock stands still: nothing is drawn for the time
  const int users = 3000;
  for (int i = 1; i <= users; ++i) {
    Progress(rig.con, std::string("#").append(std::to_string(i)) + ": Name");
    // Two of three texts are overwritten and the third is ended, so row r keeps user 3r and 3000
    // users leave 1000 rows.
    if (i % 3 == 0) {
      rig.con.Write(" 10 \xC4\xC4> 20");
      rig.con.LineEnd();
    }
  }
  rig.con.MoveTo(1, rig.con.Row());
  rig.con.ClearToEndOfRow();
  // Fast rows are handed on in large blocks, not one by one.
  EXPECT_GT(rig.sink.puts, 0);
  EXPECT_LT(rig.sink.puts, 10);
  rig.con.Finish();
  VtScreen screen = rig.Screen();
  // Stops here if rows are lacking, before the loop reads them.
  ASSERT_GE(screen.rows(), users / 3);
  for (int r = 1; r <= users / 3; ++r) {
    ASSERT_EQ(screen.RowText(r),
              std::string("#").append(std::to_string(3 * r)) + ": Name 10 \u2500\u2500> 20")
        << r;
  }
  EXPECT_EQ(screen.RowText(users / 3 + 1), "");
  EXPECT_EQ(screen.strayControls, 0);
}

TEST(TerminalConsole, ARowEndedAfterAQuietSpellIsShownAtOnce) {
  TermRig rig;
  rig.con.Write("first");
  rig.con.LineEnd();
  rig.now += 500;
  rig.con.Write("after a pause");
  rig.con.LineEnd();
  // Not yet finished, and both rows are on the terminal.
  VtScreen screen = rig.Screen();
  EXPECT_EQ(screen.RowText(1), "first");
  EXPECT_EQ(screen.RowText(2), "after a pause");
}

TEST(TerminalConsole, AFailedWriteEndsTheRunOnceThenOutputIsDropped) {
  TermRig rig;
  rig.sink.failWith = kDiskWriteError;
  // Stays 0 if nothing is thrown, which fails the check below.
  uint16_t code = 0;
  try {
    rig.con.Write("first");
    rig.con.LineEnd();
  } catch (const RunEnd& end) {
    code = end.code;
  }
  EXPECT_EQ(code, kDiskWriteError);
  const int puts = rig.sink.puts;
  // After such a pause an ended row would normally go out at once, so an unchanged put count shows
  // that output is dropped, not merely held back.
  rig.now += 500;
  rig.con.Write("report");
  rig.con.LineEnd();
  rig.con.Finish();
  EXPECT_EQ(rig.sink.puts, puts);
}

}  // namespace
}  // namespace quillet
