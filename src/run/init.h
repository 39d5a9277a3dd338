#ifndef QUILLET_RUN_INIT_H_
#define QUILLET_RUN_INIT_H_

namespace quillet {

struct Program;

// Captures Today and runs one pass for every argument that begins with V.
void Init(Program& p);
// Shows the usage text and ends the run with code 0.
[[noreturn]] void Hint(Program& p);

}  // namespace quillet

#endif  // QUILLET_RUN_INIT_H_
