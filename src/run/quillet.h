#ifndef QUILLET_RUN_QUILLET_H_
#define QUILLET_RUN_QUILLET_H_

#include <string>
#include <vector>

#include "validate/pass.h"
#include "validate/pass_step.h"

namespace quillet {

class Console;
class Env;
class UserChanges;

inline constexpr const char* kProgName = "Quillet v1.00";
// The tag of the log's lines once the settings are read.
inline constexpr const char* kLogTag = "QLET";

// What a run did, for whoever explains it without reading its console.
struct RunReport {
  int code = 0;                    // the exit code
  RunStep step = RunStep::kStart;  // the step it ended at (kClosing: it ran to its end)
  // The report of a failed run: its tag, the last message it quotes, the
  // error line shown just before it ("" for none), and its lines as shown.
  std::string tag;
  std::string lastMsg;
  std::string lineBefore;
  std::vector<std::string> reportShown;
  // What the last pass decided and found (empty when none ran).
  PassCounts counts;
  PassSeen seen;
  // The run failed once the pass's new user files were in place: they
  // stand, and the next pass ends what it left.
  bool passStands = false;
};

// Runs the whole program with `args` (without the program name) and
// returns what it did. Every end of the run comes back here. With
// `changes`, its pass puts back what they say (a revert) instead of
// validating: the same run, its lock, its files put in place whole and its
// journal entry.
RunReport RunAndReport(Env& env, Console& con, const std::vector<std::string>& args,
                       UserChanges* changes = nullptr);
// The same, for whoever wants the exit code alone.
int RunQuillet(Env& env, Console& con, const std::vector<std::string>& args);

}  // namespace quillet

#endif  // QUILLET_RUN_QUILLET_H_
