#ifndef QUILLET_RUN_INIT_H_
#define QUILLET_RUN_INIT_H_

#include <string_view>

namespace quillet {

struct Program;

// Captures Today and runs one pass for every argument that begins with V.
void Init(Program& p);
// Shows the usage text and ends the run with code 0.
[[noreturn]] void Hint(Program& p);
// The level-6 trace line of a routine: QUILLET - "<declaration>".
void Trace(Program& p, std::string_view declaration);

}  // namespace quillet

#endif  // QUILLET_RUN_INIT_H_
