// Whose rights bbsfile reads a board with: started by root, those of the
// board's own account, taken as a pass of root's takes them.

#include "rights.h"

#include <iostream>
#include <string>

#include "file_io.h"
#include "log/fatal_exit.h"
#include "platform/env.h"
#include "tool_error.h"
#include "validate/board_rights.h"

namespace quillet::bbsfile {

std::string BoardAccount(Env& env, const std::string& boardDir, const std::string& why) {
  std::string account, refusal;
  Code code = TakeBoardRights(env, &account, &refusal);
  if (!refusal.empty()) throw ToolError(refusal + ": " + why);
  if (code == kOk && account.empty()) {
    // No board file the pass follows named an account (no settings, no
    // CONFIG.PRO to find the user files by): the directory the command
    // reads is the board's, and so is its owner.
    EntryInfo dir;
    if (env.Inspect(InDir(boardDir, "."), &dir) == kOk && dir.directory && dir.access.known &&
        dir.access.owner != 0) {
      code = env.TakeRights(dir.access, &account);
      if (code != kOk && account.empty()) account = std::to_string(dir.access.owner);
    }
  }
  if (code != kOk) {
    throw ToolError("the rights of " + account + " cannot be taken (" + CodeText(code) +
                    "): " + why);
  }
  return account;
}

void TakeBoardAccountRights(RightsChange rights, const std::string& program,
                            const std::string& workDir, const std::string& boardDir) {
  auto env = NewSystemEnv(program, workDir, rights);
  if (!env->MayTakeRights()) return;
  std::string account = BoardAccount(*env, boardDir, "the board is not read with root's rights");
  // On the standard error, so the command's own output stays as it is.
  if (!account.empty()) std::cerr << "bbsfile: running with the rights of " << account << "\n";
}

}  // namespace quillet::bbsfile
