// Whose rights bbsfile reads a board with: started by root, those of the
// board's own account, taken as a pass of root's takes them.

#include <filesystem>
#include <iostream>
#include <string>

#include "bbsfile.h"
#include "check.h"
#include "log/fatal_exit.h"
#include "validate/board_rights.h"

namespace quillet::bbsfile {

namespace fs = std::filesystem;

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

std::string ProgramArg(const ParsedArgs& a, const std::string& dir) {
  auto it = a.values.find("--program");
  if (it != a.values.end()) {
    const std::string& p = it->second;
    if (p.find_first_of("/\\") == std::string::npos) return p;  // searched in PATH
    if (!fs::exists(p)) throw ToolError("no program at " + Shown(p));
    return fs::absolute(p).lexically_normal().string();
  }
  std::error_code ec;
  if (fs::exists(fs::symlink_status(fs::path(dir) / kProgramFile, ec))) {
#ifdef _WIN32
    return (fs::path(dir) / kProgramFile).string();
#else
    return std::string("./") + kProgramFile;
#endif
  }
  return kProgramFile;
}

std::string WorkDirOf(const std::string& dir) {
  std::string workDir = fs::absolute(dir).lexically_normal().string();
  while (workDir.size() > 1 && (workDir.back() == '/' || workDir.back() == '\\')) {
    workDir.pop_back();
  }
  return workDir;
}

}  // namespace quillet::bbsfile
