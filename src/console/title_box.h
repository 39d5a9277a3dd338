#ifndef QUILLET_CONSOLE_TITLE_BOX_H_
#define QUILLET_CONSOLE_TITLE_BOX_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

class Console;
struct LogChannel;

struct TitleBox {
  std::string Title;  // at most 78 characters
  uint8_t BackColor = 0;
  uint8_t TextColor = 0;
  uint8_t LightColor = 0;
  uint8_t DarkColor = 0;
};

// Cuts a title to the 78 characters a box holds.
void SetTitle(TitleBox& box, std::string_view title);
// Sets the four colours of scheme 0, 1 or 2; any other scheme changes nothing.
void SetBoxColors(TitleBox& box, uint8_t scheme);
// Draws the box at the cursor (column 1 of a row); leaves the cursor at
// column 1 of the second row below it and the attribute at 7.
void DrawTitleBox(Console& con, const TitleBox& box);
// The title screen of `title`: an empty line, the credit line and the box;
// writes its trace line to `log`.
void DrawHeader(Console& con, LogChannel& log, std::string_view title);

}  // namespace quillet

#endif  // QUILLET_CONSOLE_TITLE_BOX_H_
