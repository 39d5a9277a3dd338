/*
 * Checks how the plain console turns cursor-style writes into ordinary lines of text. The table
 * cases go through one helper, which runs a sequence of console calls on a fresh console, finishes
 * it and compares the text that reached an in-memory sink. The remaining tests drive a console
 * directly, because they look at what the final text can't show: the cursor column, how often
 * output is handed to the sink, and what happens once the sink fails.
 */
#include "platform/plain_console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/string_sink.h"
#include "platform/end.h"

namespace quillet {
namespace {

using testing::StringSink;

// Finish comes before the text is read, since the console holds short output back and a row
// without a line end is emitted only then.
std::string Render(const std::function<void(Console&)>& ops) {
  StringSink sink;
  PlainConsole con(sink);
  ops(con);
  con.Finish();
  return sink.out;
}

// The pass's progress line: column 1, cleared, then the number and name.
void Progress(Console& con, const std::string& text) {
  con.MoveTo(1, con.Row());
  // Without this clear, the tail of a longer earlier text would stay on the row, as the log echo
  // case shows.
  con.ClearToEndOfRow();
  con.Write(text);
}

struct PlainCase {
  const char* name;
  std::function<void(Console&)> ops;
  std::string expected;
};

// Must stay above the table, whose expected strings are built from it during the same file's
// initialization.
const std::string k80(80, 'x');

const PlainCase kCases[] = {
    {"line end emits the row",
     [](Console& c) {
       c.Write("abc");
       c.LineEnd();
     },
     "abc\n"},
    {"trailing blanks and NULs removed",
     [](Console& c) {
       // The explicit length of 6 keeps the text from ending at its first NUL.
       c.Write(std::string("ab \0 \0", 6));
       c.LineEnd();
     },
     "ab\n"},
    {"inner NUL shown as a blank",
     [](Console& c) {
       c.Write(std::string("a\0b", 3));
       c.LineEnd();
     },
     "a b\n"},
    {"empty line ends",
     [](Console& c) {
       c.LineEnd();
       c.LineEnd();
     },
     "\n\n"},
    {"writing past column 80 wraps", [](Console& c) { c.Write(k80 + "yyyyy"); }, k80 + "\nyyyyy\n"},
    {"a line end after column 80 gives an empty row",
     [](Console& c) {
       // The 80th character already wraps, so the line end that follows closes an empty second
       // row.
       c.Write(k80);
       c.LineEnd();
       c.Write("z");
     },
     k80 + "\n\nz\n"},
    {"80 blanks are a row of their own", [](Console& c) { c.Write(std::string(80, ' ')); }, "\n"},
    {"move changes the column only",
     [](Console& c) {
       c.Write("abcdef");
       // Column 3 is where "c" stands, so "XY" replaces "cd"; row 17 has no effect.
       c.MoveTo(3, 17);
       c.Write("XY");
       c.LineEnd();
     },
     "abXYef\n"},
    {"clear to end of row blanks from the cursor",
     [](Console& c) {
       c.Write("abcdef");
       c.MoveTo(3, 1);
       c.ClearToEndOfRow();
       c.LineEnd();
     },
     "ab\n"},
    {"delete row blanks the row, the column stays",
     [](Console& c) {
       c.Write("abc");
       c.DeleteRow();
       c.Write("d");
       c.LineEnd();
     },
     "   d\n"},
    {"colours are ignored",
     [](Console& c) {
       c.SetAttribute(0x1F);
       c.Write("a");
       c.SetAttribute(0x4E);
       c.Write("b");
     },
     "ab\n"},
    {"glyphs as UTF-8",
     [](Console& c) {
       // 0x1B comes out as an arrow glyph, so no escape byte reaches the output.
       c.Write("\xDA\xC4\xBF\x10\x1B\x07");
       c.LineEnd();
     },
     "\u250C\u2500\u2510\u25BA\u2190\u2022\n"},
    {"a row left with text is emitted at the end", [](Console& c) { c.Write("tail"); }, "tail\n"},
    {"a blank row is not emitted at the end", [](Console& c) { c.Write("   "); }, ""},
    {"progress lines overwrite each other and the last is cleared",
     [](Console& c) {
       for (int i = 1; i <= 500; ++i)
         Progress(c, std::string("#").append(std::to_string(i)) + ": User");
       c.MoveTo(1, c.Row());
       c.ClearToEndOfRow();
     },
     ""},
    {"a longer progress line is cleared before a shorter one",
     [](Console& c) {
       Progress(c, "#     1: A rather long user name");
       Progress(c, "#     2: Bo");
       c.LineEnd();
     },
     "#     2: Bo\n"},
    {"a validated user's line stays",
     [](Console& c) {
       Progress(c, "#     1: Ann");
       Progress(c, "#     2: Bob");
       c.Write(" 10 \xC4\xC4> 20");
       c.LineEnd();
       Progress(c, "#     3: Cy");
       c.MoveTo(1, c.Row());
       c.ClearToEndOfRow();
     },
     "#     2: Bob 10 \u2500\u2500> 20\n"},
    {"a log echo is not cleared first: the tail of the longer text stays",
     [](Console& c) {
       Progress(c, "#     7: Somebody Long");
       c.MoveTo(1, c.Row());
       // Four characters cover "#" and three blanks; the two blanks before "7" remain.
       c.Write("! hi");
       c.LineEnd();
     },
     "! hi  7: Somebody Long\n"},
    {"a progress line wrapping past 80 columns",
     [](Console& c) { Progress(c, "#     1: " + std::string(75, 'n')); },
     "#     1: " + std::string(71, 'n') + "\nnnnn\n"},
};

// Each case gets its own sink and console, and the name tells which one failed.
TEST(PlainConsole, Rules) {
  for (const PlainCase& c : kCases) {
    EXPECT_EQ(Render(c.ops), c.expected) << c.name;
  }
}

TEST(PlainConsole, EdgeAndColumn) {
  StringSink sink;
  PlainConsole con(sink);
  EXPECT_EQ(con.RightEdge(), 79);
  EXPECT_EQ(con.Column(), 1);
  con.Write("abc");
  EXPECT_EQ(con.Column(), 4);
  // A column past the edge is held at 80, so the next character fills the row and the cursor
  // returns to column 1.
  con.MoveTo(200, 1);
  EXPECT_EQ(con.Column(), 80);
  con.Write("z");
  EXPECT_EQ(con.Column(), 1);
  EXPECT_EQ(con.Attribute(), 0x07);
}

TEST(PlainConsole, OutputIsHeldUntilFinishForShortRuns) {
  StringSink sink;
  {
    // The inner block makes the destructor run before the last check.
    PlainConsole con(sink);
    con.Write("one");
    con.LineEnd();
    EXPECT_EQ(sink.puts, 0);
    con.Finish();
    EXPECT_EQ(sink.out, "one\n");
    con.Write("late");
  }
  // Finish is final: the destructor adds nothing.
  EXPECT_EQ(sink.out, "one\n");
}

TEST(PlainConsole, LongOutputIsHandedOnInLargeBlocks) {
  StringSink sink;
  PlainConsole con(sink);
  const std::string row(60, 'r');
  for (int i = 0; i < 5000; ++i) {
    con.Write(row);
    con.LineEnd();
  }
  // 305,000 bytes in a few blocks, not a write per row.
  EXPECT_GT(sink.puts, 0);
  EXPECT_LT(sink.puts, 10);
  con.Finish();
  // 60 characters and a newline per row: nothing is lost or doubled between blocks.
  EXPECT_EQ(sink.out.size(), 5000u * 61u);
}

TEST(PlainConsole, AFailedWriteEndsTheRunOnceThenOutputIsDropped) {
  StringSink sink;
  sink.failWith = kDiskWriteError;
  PlainConsole con(sink);
  const std::string row(79, 'r');
  uint16_t code = 0;
  int rowsBeforeFailure = 0;
  try {
    // Output is held back, so the failure surfaces only at some later row; the limit ends the loop
    // if it never does.
    for (; rowsBeforeFailure < 10000; ++rowsBeforeFailure) {
      con.Write(row);
      con.LineEnd();
    }
  } catch (const RunEnd& end) {
    code = end.code;
  }
  EXPECT_EQ(code, kDiskWriteError);
  EXPECT_LT(rowsBeforeFailure, 10000);
  // The fatal-exit report that follows must not fail a second time.
  const int puts = sink.puts;
  for (int i = 0; i < 2000; ++i) {
    con.Write(row);
    con.LineEnd();
  }
  con.Finish();
  // The sink counts failing calls too, so an unchanged count means that no further write was even
  // tried.
  EXPECT_EQ(sink.puts, puts);
}

}  // namespace
}  // namespace quillet
