#ifndef QUILLET_TOOLS_BBSFILE_COMMANDS_H_
#define QUILLET_TOOLS_BBSFILE_COMMANDS_H_

// bbsfile: a companion tool for sysops and for our own tests and benchmarks.
// It reads and writes the host's files through the program's own record
// layouts (host/records.h) and file layer, so it can never disagree with the
// pass about where a field lies. Its commands share one signature and sit
// in one table.

#include <ostream>
#include <string>
#include <vector>

#include "platform/env.h"

namespace quillet::bbsfile {

// What every command is handed: the tool's own file layer, how the tool
// was started, the arguments after the command's name, the output, and
// whether it may take the board account's rights (only the tool's own entry
// point lets it; make builds test boards and keeps the caller's).
struct Invocation {
  Env& env;
  std::string argv0;
  std::vector<std::string> args;
  std::ostream& out;
  RightsChange rights;
};

// The commands; each returns the process's exit status. A ToolError is the
// command's failure, which its entry in the table turns into a status.
int Dump(const Invocation& in);
int Make(const Invocation& in);
int Diff(const Invocation& in);
// What quillet V would do, and warnings; changes nothing.
int Check(const Invocation& in);
// Runs the pass over a board that it leaves untouched.
int Preview(const Invocation& in);
// Prints the account whose rights a run of root's takes on the board ("root"
// where it keeps root's); a board of two accounts, or rights that cannot be
// taken, is a ToolError. In a process of root's the rights are taken.
int Account(const Invocation& in);
// Puts back what a pass of the journal changed, where the board has not
// changed it since; with --dry-run it only says what it would do.
int Revert(const Invocation& in);
// The board's validation journal: its passes and reverts, one pass's users,
// or one user's validations.
int History(const Invocation& in);

// One command of the tool: its name, what runs it, and the status its own
// failure ends with.
struct Command {
  const char* name;
  int (*run)(const Invocation&);
  // check and preview keep 2 for a pass that would fail, so their own
  // failure to run is 3, and account's is 3 as theirs; the other commands
  // have no such verdict and fail with 2.
  int failed;
};
// The command called `name`, or nullptr.
const Command* FindCommand(const std::string& name);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_COMMANDS_H_
