// The program a command means, and where it is started: a --program path
// as the shell would take it, else the board's own link.

#include "program_path.h"

#include <filesystem>
#include <string>

#include "check.h"
#include "tool_error.h"

namespace quillet::bbsfile {

namespace fs = std::filesystem;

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
