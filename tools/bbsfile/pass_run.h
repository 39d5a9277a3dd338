#ifndef QUILLET_TOOLS_BBSFILE_PASS_RUN_H_
#define QUILLET_TOOLS_BBSFILE_PASS_RUN_H_

// The one way the tools run a pass over a board without changing it: the
// program itself (`quillet V`) over an OverlayEnv, its console text shown
// or dropped, a progress line moved on by the users it reaches. preview
// keeps what the pass wrote in a scratch directory to compare; check
// throws it away and explains the report.

#include <ostream>
#include <string>

#include "overlay_env.h"
#include "platform/env.h"
#include "progress.h"
#include "run/quillet.h"

namespace quillet::bbsfile {

class PassRun {
 public:
  // `board` reads the board, its relative paths taken from `workDir`;
  // `scratch` takes what the pass writes. A `program` not empty is the path
  // the program is started by, in place of the board layer's own.
  PassRun(Env& board, Env& scratch, const std::string& workDir, const std::string& program);

  // The layer the pass runs over: its names are the board's as the pass
  // left them.
  OverlayEnv& env() { return env_; }

  // Runs `quillet V` once. Its console text goes to `shown` where that is
  // given; a `shown` that stops taking text (| head) cuts the pass short as
  // a break would.
  RunReport Run(std::ostream* shown, Progress& progress);
  // The text could not all be written.
  bool OutputBroken() const { return broken_; }

 private:
  Env& board_;
  OverlayEnv env_;
  bool broken_ = false;
};

// A report's lines as the console showed them, each with its line end.
std::string ShownReport(const RunReport& report);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_PASS_RUN_H_
