#ifndef QUILLET_TOOLS_BBSFILE_TOOL_ERROR_H_
#define QUILLET_TOOLS_BBSFILE_TOOL_ERROR_H_

// How a command of the tool fails: one exception, whose message the entry
// point shows before it ends with the command's failure status.

#include <stdexcept>
#include <string>

#include "platform/failure.h"

namespace quillet::bbsfile {

// A failure the tool reports and ends on.
struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The message for a failed file operation: "what PATH: 2: File not found".
[[noreturn]] void Fail(const std::string& what, const std::string& path, Code code);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_TOOL_ERROR_H_
