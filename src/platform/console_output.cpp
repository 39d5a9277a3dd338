#include "platform/console_output.h"

#include "platform/end.h"
#include "platform/user_break.h"

namespace quillet {

void ConsoleOutput::Flush() {
  if (buffer_.empty()) return;
  if (broken_) {
    buffer_.clear();
    return;
  }
  Code code = sink_.Put(buffer_);
  buffer_.clear();
  if (code != kOk) {
    broken_ = true;
    // While the run is ending, a console that fails only drops the rest of
    // the report: the log still gets it, and the run keeps its code.
    if (!BreaksHeld()) EndRun(static_cast<uint16_t>(code));
  }
}

void ConsoleOutput::FlushQuietly() {
  if (!broken_ && !buffer_.empty() && sink_.Put(buffer_) != kOk) broken_ = true;
  buffer_.clear();
}

}  // namespace quillet
