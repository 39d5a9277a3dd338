#ifndef QUILLET_VALIDATE_LEVEL_LOOKUP_H_
#define QUILLET_VALIDATE_LEVEL_LOOKUP_H_

#include <string>

namespace quillet {

struct Program;

// The template name that VALPATH of QUILLET.INI (current directory) gives for
// the level `OldLevel`, or empty text. Reads the file afresh on every call.
std::string NewLevel(Program& p, const std::string& OldLevel);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_LEVEL_LOOKUP_H_
