#ifndef QUILLET_LOG_TRACE_H_
#define QUILLET_LOG_TRACE_H_

#include <string_view>

namespace quillet {

struct LogChannel;

// The level-6 trace line of a routine: QUILLET - "<declaration>".
void Trace(LogChannel& log, std::string_view declaration);

}  // namespace quillet

#endif  // QUILLET_LOG_TRACE_H_
