#ifndef QUILLET_VALIDATE_LEVEL_LOOKUP_H_
#define QUILLET_VALIDATE_LEVEL_LOOKUP_H_

#include <string>

namespace quillet {

struct IniFile;
struct LogChannel;

// The template name that VALPATH of QUILLET.INI (current directory) gives for
// the level `OldLevel`, or empty text. Reads the file afresh through `ini` on
// every call, and logs the open to `log`.
std::string NewLevel(LogChannel& log, IniFile& ini, const std::string& OldLevel);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_LEVEL_LOOKUP_H_
