#ifndef QUILLET_TOOLS_BBSFILE_RIGHTS_H_
#define QUILLET_TOOLS_BBSFILE_RIGHTS_H_

// Whose rights bbsfile reads a board with: started by root, those of the
// board's own account, taken as a pass of root's takes them.

#include <string>

#include "platform/env.h"

namespace quillet::bbsfile {

// With `rights` kMayTake in a process of root's, takes for good the rights
// of the board's account, found as a pass of root's finds it from the
// program `program` started in `workDir` (else the owner of `boardDir`, the
// directory the command reads), and says so on the standard error; else
// changes nothing. Called before anything of the board is opened or shown.
// A failure is a ToolError: the tool never goes on as root.
void TakeBoardAccountRights(RightsChange rights, const std::string& program,
                            const std::string& workDir, const std::string& boardDir);
// The board's account as TakeBoardAccountRights finds it over `env` (whose
// TakeRights takes or only names it): empty where the board is root's
// throughout. A failure is a ToolError ending in `why`.
std::string BoardAccount(Env& env, const std::string& boardDir, const std::string& why);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_RIGHTS_H_
