#ifndef QUILLET_RUN_QUILLET_H_
#define QUILLET_RUN_QUILLET_H_

#include <string>
#include <vector>

namespace quillet {

class Console;
class Env;
struct PassCounts;

inline constexpr const char* kProgName = "Quillet v1.00";
// The tag of the log's lines once the settings are read.
inline constexpr const char* kLogTag = "QLET";

// Runs the whole program with `args` (without the program name) and returns
// its exit code. Every end of the run comes back here. With `counts` given,
// it is set to what the last pass decided (all 0 when none ran).
int RunQuillet(Env& env, Console& con, const std::vector<std::string>& args,
               PassCounts* counts = nullptr);

}  // namespace quillet

#endif  // QUILLET_RUN_QUILLET_H_
