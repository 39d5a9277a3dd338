// The message of a failed file operation, in the program's own words for
// the failure code.

#include "tool_error.h"

#include "log/fatal_exit.h"

namespace quillet::bbsfile {

void Fail(const std::string& what, const std::string& path, Code code) {
  throw ToolError(what + " " + path + ": " + CodeText(code));
}

}  // namespace quillet::bbsfile
