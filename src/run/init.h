#ifndef QUILLET_RUN_INIT_H_
#define QUILLET_RUN_INIT_H_

#include <string>
#include <vector>

namespace quillet {

class Console;
struct Program;

// Whether the arguments ask for the usage text only: none, or a first one
// that does not begin with V.
bool UsageOnly(const std::vector<std::string>& args);
// Answers a lone --help, -h or --version on the console, before anything is
// read: true when it did.
bool AnswerHelpOrVersion(Console& con, const std::vector<std::string>& args);

// Captures Today and runs one pass for every argument that begins with V.
void Init(Program& p);
// Shows the usage text and ends the run with code 0.
[[noreturn]] void Hint(Program& p);

}  // namespace quillet

#endif  // QUILLET_RUN_INIT_H_
