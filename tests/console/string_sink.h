#ifndef QUILLET_TESTS_CONSOLE_STRING_SINK_H_
#define QUILLET_TESTS_CONSOLE_STRING_SINK_H_

#include <string>
#include <string_view>

#include "platform/console_output.h"

namespace quillet::testing {

// Collects a renderer's output; fails every hand-over with `failWith` when set.
class StringSink final : public OutputSink {
 public:
  Code Put(std::string_view bytes) override {
    ++puts;
    if (failWith != kOk) return failWith;
    out += bytes;
    return kOk;
  }
  std::string out;
  int puts = 0;
  Code failWith = kOk;
};

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_CONSOLE_STRING_SINK_H_
