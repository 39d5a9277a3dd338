#include "console/title_box.h"

#include <iterator>
#include <string>

#include "log/trace.h"
#include "platform/console.h"

namespace quillet {

namespace {

constexpr size_t kMaxTitle = 78;
constexpr uint8_t kNormalAttribute = 0x07;  // light grey on black

constexpr char kTopLeft = '\xDA';
constexpr char kHorizontal = '\xC4';
constexpr char kTopRight = '\xBF';
constexpr char kVertical = '\xB3';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';

constexpr const char* kCreditText = "New users validated by level and template";

struct BoxScheme {
  uint8_t back, text, light, dark;
};

constexpr BoxScheme kSchemes[] = {
    {1, 15, 9, 0},   // blue band, white title
    {3, 14, 11, 8},  // cyan band, yellow title
    {4, 14, 12, 0},  // red band, yellow title
};

uint8_t Attr(uint8_t back, uint8_t fore) {
  return static_cast<uint8_t>(back * 16 + fore);
}

// Pads the title to R - 3 characters, centred, the odd blank on the left;
// a title of that length or longer stays as it is.
std::string Centred(const std::string& title, int rightEdge) {
  const long inner = static_cast<long>(rightEdge) - 4;
  std::string t = title;
  while (static_cast<long>(t.size()) < inner) t = ' ' + t + ' ';
  if (static_cast<long>(t.size()) == inner) t = ' ' + t;
  return t;
}

// Finishes a row of the box: the band reaches the window's last column.
void EndBoxRow(Console& con) {
  con.ClearToEndOfRow();
  con.LineEnd();
}

}  // namespace

void SetTitle(TitleBox& box, std::string_view title) {
  box.Title = std::string(title.substr(0, kMaxTitle));
}

void SetBoxColors(TitleBox& box, uint8_t scheme) {
  if (scheme >= std::size(kSchemes)) return;
  const BoxScheme& s = kSchemes[scheme];
  box.BackColor = s.back;
  box.TextColor = s.text;
  box.LightColor = s.light;
  box.DarkColor = s.dark;
}

void DrawTitleBox(Console& con, const TitleBox& box) {
  const int r = con.RightEdge();
  const std::string t = Centred(box.Title, r);
  const uint8_t light = Attr(box.BackColor, box.LightColor);
  const uint8_t text = Attr(box.BackColor, box.TextColor);
  const uint8_t dark = Attr(box.BackColor, box.DarkColor);

  // Light top and left edges, dark right and bottom ones: the box looks raised.
  con.SetAttribute(light);
  con.Write(' ');
  con.Write(kTopLeft);
  while (con.Column() <= r - 1) con.Write(kHorizontal);
  con.SetAttribute(dark);
  con.Write(kTopRight);
  EndBoxRow(con);

  con.SetAttribute(light);
  con.Write(' ');
  con.Write(kVertical);
  con.SetAttribute(text);
  con.Write(t);
  con.SetAttribute(dark);
  con.Write(kVertical);
  EndBoxRow(con);

  con.SetAttribute(light);
  con.Write(' ');
  con.Write(kBottomLeft);
  con.SetAttribute(dark);
  while (con.Column() <= r - 1) con.Write(kHorizontal);
  con.Write(kBottomRight);
  EndBoxRow(con);

  // The last line end may have scrolled in a row in the band's colours.
  con.SetAttribute(kNormalAttribute);
  con.DeleteRow();
  con.LineEnd();
}

void DrawHeader(Console& con, LogChannel& log, std::string_view title) {
  Trace(log, "Procedure DrawHeader;");
  con.LineEnd();
  con.Write(std::string("  -- ") + kCreditText + " --");
  con.LineEnd();
  TitleBox box;
  SetBoxColors(box, 0);
  SetTitle(box, title);
  DrawTitleBox(con, box);
}

}  // namespace quillet
