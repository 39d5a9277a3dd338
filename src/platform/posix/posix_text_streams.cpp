// A POSIX terminal, file or pipe takes the tool's UTF-8 as it is.

#include <unistd.h>

#include "platform/text_streams.h"

namespace quillet {

void UseSystemTextStreams() {}

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

}  // namespace quillet
