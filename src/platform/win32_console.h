#ifndef QUILLET_PLATFORM_WIN32_CONSOLE_H_
#define QUILLET_PLATFORM_WIN32_CONSOLE_H_

#include <memory>

#include "platform/console.h"

namespace quillet {

// The console drawn through the Windows console API on the screen buffer
// `screen` (a console HANDLE): CP437 glyphs as UTF-16, DOS attributes as
// console attributes, the width of the buffer. Like the terminal renderer
// it keeps the cursor's row as cells and redraws it at most about every
// 50 ms; rows that stay are drawn in blocks. Returns null when `screen` is
// no console. Without `colour` every cell keeps the console's own colours.
std::unique_ptr<Console> NewWin32Console(void* screen, bool colour = true);

}  // namespace quillet

#endif  // QUILLET_PLATFORM_WIN32_CONSOLE_H_
