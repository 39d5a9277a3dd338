#ifndef QUILLET_PLATFORM_CONSOLE_OUTPUT_H_
#define QUILLET_PLATFORM_CONSOLE_OUTPUT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace quillet {

// Where a renderer's bytes go: standard output, or a string in a test.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Hands all of `bytes` on; returns a DOS failure code.
  virtual Code Put(std::string_view bytes) = 0;
};

// The renderers' output buffer. A failed write to the console is fatal (a
// full disk under a redirected output, say; a reader that went away is no
// failure, the sink drops its text): the first failure ends the run with
// its code; from then on the console drops
// its output, so the fatal-exit report still reaches the log file. Once the
// run is ending (breaks held) a failure only drops the output.
class ConsoleOutput {
 public:
  explicit ConsoleOutput(OutputSink& sink, size_t capacity = 64 * 1024)
      : sink_(sink), capacity_(capacity) {}

  void Append(std::string_view bytes) { buffer_ += bytes; }
  std::string& buffer() { return buffer_; }
  // Hands the buffer on once it holds `capacity` bytes or more.
  void FlushIfFull() {
    if (buffer_.size() >= capacity_) Flush();
  }
  // Hands the buffer on; ends the run at the first failure.
  void Flush();
  // Hands the buffer on at the end of the process, when nobody is left to
  // report a failure to.
  void FlushQuietly();

 private:
  OutputSink& sink_;
  size_t capacity_;
  std::string buffer_;
  bool broken_ = false;
};

}  // namespace quillet

#endif  // QUILLET_PLATFORM_CONSOLE_OUTPUT_H_
