#include "console/title_box.h"

#include <gtest/gtest.h>

#include <string>

#include "console/string_sink.h"
#include "log/log.h"
#include "platform/end.h"
#include "platform/plain_console.h"
#include "platform/screen_console.h"
#include "support/test_env.h"

namespace quillet {
namespace {

constexpr char kTL = '\xDA', kH = '\xC4', kTR = '\xBF', kV = '\xB3', kBL = '\xC0', kBR = '\xD9';

TitleBox Box(uint8_t scheme, const std::string& title) {
  TitleBox box;
  SetBoxColors(box, scheme);
  SetTitle(box, title);
  return box;
}

// The attributes a box is drawn in: its light top and left edges, its
// title, its dark right and bottom edges.
struct Colours {
  uint8_t light, text, dark;
};
constexpr Colours kBlue{0x19, 0x1F, 0x10};  // scheme 0
constexpr Colours kCyan{0x3B, 0x3E, 0x38};  // scheme 1
constexpr Colours kRed{0x4C, 0x4E, 0x40};   // scheme 2

void ExpectCell(const ScreenConsole& con, int column, int row, char ch, uint8_t attr) {
  const Cell& cell = con.At(column, row);
  EXPECT_EQ(cell.ch, static_cast<uint8_t>(ch)) << "column " << column << " row " << row;
  EXPECT_EQ(cell.attr, attr) << "column " << column << " row " << row;
}

// Checks the three rows of a box whose title fits (R - 3 characters or
// fewer) from `top` on, cell by cell: the corners and edges in columns 2
// and R, the runs between them, the title from column `titleColumn` on with
// blanks before and behind it up to column R - 1, the band's colour in
// columns 1 and W. Where the title stands is the caller's to say.
void ExpectBox(const ScreenConsole& con, int top, const std::string& title, int titleColumn,
               const Colours& colours) {
  const int w = con.width();
  const int r = w - 1;
  const int titleEnd = titleColumn + static_cast<int>(title.size());  // first column behind it
  ASSERT_GE(titleColumn, 3);
  ASSERT_LE(titleEnd, r);
  for (int row = top; row < top + 3; ++row) {
    ExpectCell(con, 1, row, ' ', colours.light);
    ExpectCell(con, w, row, ' ', colours.dark);
  }
  ExpectCell(con, 2, top, kTL, colours.light);
  ExpectCell(con, r, top, kTR, colours.dark);
  ExpectCell(con, 2, top + 1, kV, colours.light);
  ExpectCell(con, r, top + 1, kV, colours.dark);
  ExpectCell(con, 2, top + 2, kBL, colours.light);
  ExpectCell(con, r, top + 2, kBR, colours.dark);
  for (int c = 3; c <= r - 1; ++c) {
    ExpectCell(con, c, top, kH, colours.light);
    const bool inTitle = c >= titleColumn && c < titleEnd;
    ExpectCell(con, c, top + 1, inTitle ? title[static_cast<size_t>(c - titleColumn)] : ' ',
               colours.text);
    ExpectCell(con, c, top + 2, kH, colours.dark);
  }
}

// The row under the box is blank in attribute 7 and the cursor stands at
// column 1 of the row below it, in attribute 7.
void ExpectAfterBox(const ScreenConsole& con, int top) {
  for (int c = 1; c <= con.width(); ++c) ExpectCell(con, c, top + 3, ' ', 0x07);
  EXPECT_EQ(con.cursorColumn(), 1);
  EXPECT_EQ(con.cursorRow(), top + 4);
  EXPECT_EQ(const_cast<ScreenConsole&>(con).Attribute(), 0x07);
}

// The four colours of each scheme, and the attributes the box is then drawn
// in; a scheme that is none leaves the colours the box had (here 5, 6, 7
// and 13).
TEST(SetBoxColors, SchemesSetTheFourColoursAndOthersLeaveThem) {
  struct Case {
    uint8_t scheme;
    uint8_t back, text, light, dark;
    Colours drawn;
  };
  const Case cases[] = {
      {0, 1, 15, 9, 0, {0x19, 0x1F, 0x10}},   {1, 3, 14, 11, 8, {0x3B, 0x3E, 0x38}},
      {2, 4, 14, 12, 0, {0x4C, 0x4E, 0x40}},  {3, 5, 6, 7, 13, {0x57, 0x56, 0x5D}},
      {255, 5, 6, 7, 13, {0x57, 0x56, 0x5D}},
  };
  for (const Case& c : cases) {
    TitleBox box;
    box.BackColor = 5, box.TextColor = 6, box.LightColor = 7, box.DarkColor = 13;
    SetBoxColors(box, c.scheme);
    SCOPED_TRACE(static_cast<int>(c.scheme));
    EXPECT_EQ(box.BackColor, c.back);
    EXPECT_EQ(box.TextColor, c.text);
    EXPECT_EQ(box.LightColor, c.light);
    EXPECT_EQ(box.DarkColor, c.dark);
    SetTitle(box, "Quillet v1.00");
    ScreenConsole con(80, 25);
    DrawTitleBox(con, box);
    ExpectBox(con, 1, "Quillet v1.00", 35, c.drawn);
  }
}

TEST(SetTitle, CutsTo78Characters) {
  TitleBox box;
  SetTitle(box, std::string(100, 't'));
  EXPECT_EQ(box.Title, std::string(78, 't'));
  SetTitle(box, std::string(78, 'u'));
  EXPECT_EQ(box.Title, std::string(78, 'u'));
  SetTitle(box, "Quillet v1.00");
  EXPECT_EQ(box.Title, "Quillet v1.00");
}

TEST(DrawTitleBox, CellByCellOnSeveralWidths) {
  // The title's row holds columns 3 to R - 1 (W - 4 of them); the odd
  // blank of the padding goes in front.
  struct Case {
    int width;
    uint8_t scheme;
    std::string title;
    int titleColumn;  // where the title's first character stands
    Colours colours;
  };
  const Case cases[] = {
      {80, 0, "Quillet v1.00", 35, kBlue},      // 32 blanks in front, 31 behind
      {80, 0, std::string(75, 'T'), 4, kBlue},  // R - 4: one blank in front, none behind
      {80, 1, std::string(74, 'E'), 4, kCyan},  // two blanks: one on each side
      {80, 2, std::string(76, 'F'), 3, kRed},   // R - 3: no padding
      {80, 0, "", 41, kBlue},                   // 76 blanks
      {40, 1, "Quillet v1.00", 15, kCyan},      // 12 in front, 11 behind
      {132, 2, "Quillet v1.00", 61, kRed},      // 58 in front, 57 behind
      // Wider than a 255-character text: the padding still fills the row,
      // 142 blanks in front and 141 behind.
      {300, 0, "Quillet v1.00", 145, kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " columns, title of " + std::to_string(c.title.size()));
    ScreenConsole con(c.width, 25);
    con.LineEnd();
    DrawTitleBox(con, Box(c.scheme, c.title));
    ExpectBox(con, 2, c.title, c.titleColumn, c.colours);
    ExpectAfterBox(con, 2);
    // The row above the box is untouched.
    ExpectCell(con, 1, 1, ' ', 0x07);
  }
}

TEST(DrawTitleBox, ProgramTitleStandsInColumns35To47On80Columns) {
  ScreenConsole con(80, 25);
  DrawTitleBox(con, Box(0, "Quillet v1.00"));
  EXPECT_EQ(con.RowText(2).substr(34, 13), "Quillet v1.00");
  EXPECT_EQ(con.RowText(2).substr(2, 32), std::string(32, ' '));
  EXPECT_EQ(con.At(48, 2).ch, ' ');
  EXPECT_EQ(con.At(78, 2).ch, ' ');
  EXPECT_EQ(con.At(79, 2).ch, 0xB3);
}

TEST(DrawTitleBox, TitleOfR4CharactersGetsOneBlankInFront) {
  ScreenConsole con(40, 10);  // R = 39: 35 characters
  const std::string title(35, 'z');
  DrawTitleBox(con, Box(0, title));
  EXPECT_EQ(con.RowText(2), " \xB3 " + title + "\xB3");
}

TEST(DrawTitleBox, ALongTitleIsNotCutAndWrapsOn) {
  ScreenConsole con(80, 25);
  DrawTitleBox(con, Box(0, std::string(78, 'L')));
  // The title takes columns 3 to 80; the right edge wraps into the next row.
  ExpectCell(con, 80, 2, 'L', kBlue.text);
  ExpectCell(con, 1, 3, kV, kBlue.dark);
  for (int c = 2; c <= 80; ++c) ExpectCell(con, c, 3, ' ', kBlue.dark);
  ExpectCell(con, 2, 4, kBL, kBlue.light);
  ExpectCell(con, 79, 4, kBR, kBlue.dark);
  // Four rows in all: the row under them is row 5.
  ExpectAfterBox(con, 2);
}

TEST(DrawTitleBox, AtTheBottomTheRowScrolledInUnderTheBoxIsDeleted) {
  ScreenConsole con(80, 5);
  con.LineEnd();
  con.LineEnd();
  DrawTitleBox(con, Box(0, "Quillet v1.00"));
  // Two scrolls: the box now stands in rows 1 to 3. Without the deleted
  // row, row 4 would be blank in the dark attribute.
  ExpectBox(con, 1, "Quillet v1.00", 35, kBlue);
  ExpectAfterBox(con, 1);
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(con.At(c, 5).attr, 0x07);
}

TEST(DrawTitleBox, DrawsTheSameWithEveryScheme) {
  const struct {
    uint8_t scheme;
    Colours colours;
  } cases[] = {{0, kBlue}, {1, kCyan}, {2, kRed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.scheme));
    ScreenConsole con(80, 25);
    DrawTitleBox(con, Box(c.scheme, "Quillet v1.00"));
    ExpectBox(con, 1, "Quillet v1.00", 35, c.colours);
    ExpectAfterBox(con, 1);
  }
}

TEST(DrawTitleBox, AsPlainText) {
  testing::StringSink sink;
  PlainConsole con(sink);
  DrawTitleBox(con, Box(0, "Quillet v1.00"));
  con.Finish();
  std::string run;
  for (int i = 0; i < 76; ++i) run += "\u2500";
  const std::string expected = " \u250C" + run + "\u2510\n" + " \u2502" + std::string(32, ' ') +
                               "Quillet v1.00" + std::string(31, ' ') + "\u2502\n" + " \u2514" +
                               run + "\u2518\n" + "\n";
  EXPECT_EQ(sink.out, expected);
}

class DrawHeaderTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  testing::TestEnv env_{dir_.path()};
  ScreenConsole con_{80, 25};
  EndPath end_;
  LogChannel log_{env_, con_};
};

TEST_F(DrawHeaderTest, EmptyLineCreditLineAndBox) {
  DrawHeader(con_, log_, "Quillet v1.00");
  EXPECT_EQ(con_.RowText(1), "");
  const std::string credit = con_.RowText(2);
  ASSERT_GT(credit.size(), 8u);
  EXPECT_LE(credit.size(), 78u);
  EXPECT_EQ(credit.substr(0, 5), "  -- ");
  EXPECT_EQ(credit.substr(credit.size() - 3), " --");
  EXPECT_NE(credit[5], ' ');
  EXPECT_NE(credit[credit.size() - 4], ' ');
  for (int c = 1; c <= static_cast<int>(credit.size()); ++c) EXPECT_EQ(con_.At(c, 2).attr, 0x07);
  ExpectBox(con_, 3, "Quillet v1.00", 35, kBlue);
  ExpectAfterBox(con_, 3);
}

TEST_F(DrawHeaderTest, CreditLineIsInTheAttributeFoundAtStart) {
  con_.SetAttribute(0x0E);
  DrawHeader(con_, log_, "Quillet v1.00");
  EXPECT_EQ(con_.At(3, 2).attr, 0x0E);
  EXPECT_EQ(con_.Attribute(), 0x07);
}

TEST_F(DrawHeaderTest, WritesItsTraceLine) {
  LogInit(log_, end_);
  LogOpen(log_, "Q.LOG");  // the threshold is still 6
  DrawHeader(con_, log_, "Quillet v1.00");
  EXPECT_NE(testing::ReadFile(dir_ / "Q.LOG").find("QUILLET - \"Procedure DrawHeader;\"\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace quillet
