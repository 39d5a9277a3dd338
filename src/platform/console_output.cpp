#include "platform/console_output.h"

#include "platform/end.h"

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
    EndRun(static_cast<uint16_t>(code));
  }
}

void ConsoleOutput::FlushQuietly() {
  if (!broken_ && !buffer_.empty() && sink_.Put(buffer_) != kOk) broken_ = true;
  buffer_.clear();
}

}  // namespace quillet
