// The console of this process: standard output, as a terminal or as plain
// text. The only place where the console meets the operating system.

#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/console.h"
#include "platform/console_output.h"
#include "platform/plain_console.h"
#include "platform/terminal_console.h"
#include "platform/user_break.h"

namespace quillet {

namespace {

// How long the console may take no bytes at all while the run is ending.
// The report and the undo must not wait for ever on a reader that has
// stopped reading, with breaks held and the user files half done.
constexpr int kEndingWaitMs = 5000;

// Waits until standard output takes bytes again; false when it took none
// for kEndingWaitMs. Only asked while the run is ending.
bool OutputReady() {
  struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndingWaitMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    int r = ::poll(&out, 1, static_cast<int>(left.count()));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return true;  // the write tells what is wrong
  }
}

class StdoutSink final : public OutputSink {
 public:
  Code Put(std::string_view bytes) override {
    // A reader that went away (a pipe into head, a pager left early) is no
    // reason to stop a pass: the console's text goes nowhere from then on,
    // and the log keeps every line.
    if (gone_) return kOk;
    while (!bytes.empty()) {
      if (BreaksHeld()) {
        // In pieces that a pipe with room takes without waiting.
        if (!OutputReady()) return kDiskWriteError;
        size_t piece = std::min<size_t>(bytes.size(), PIPE_BUF);
        ssize_t n = ::write(STDOUT_FILENO, bytes.data(), piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(errno);
        bytes.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno != EINTR) return Failed(errno);
        // A reader that does not read keeps the write waiting: a user
        // break ends it, and the console takes no more output.
        if (TakeBreak()) return kUserBreak;
        continue;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
      // A signal that cuts a write short after some bytes makes it return
      // them rather than fail.
      if (!bytes.empty() && TakeBreak()) return kUserBreak;
    }
    return kOk;
  }

 private:
  Code Failed(int err) {
    if (err != EPIPE) return CodeFromErrno(err, FileOp::kWrite);
    gone_ = true;
    return kOk;
  }

  bool gone_ = false;
};

bool IsSmartTerminal() {
  if (!::isatty(STDOUT_FILENO)) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

TerminalOptions TerminalFromSystem() {
  TerminalOptions options;
  struct winsize size = {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    if (size.ws_col > 0) options.width = size.ws_col;
    if (size.ws_row > 0) options.height = size.ws_row;
  }
  const char* noColour = std::getenv("NO_COLOR");
  options.colour = noColour == nullptr || noColour[0] == '\0';
  return options;
}

}  // namespace

std::unique_ptr<Console> NewSystemConsole() {
  // A reader that goes away (a pipe into head) must not kill the process on
  // the spot: the write fails with EPIPE, and the console drops its text.
  ::signal(SIGPIPE, SIG_IGN);
  auto sink = std::make_unique<StdoutSink>();
  if (IsSmartTerminal()) {
    return std::make_unique<TerminalConsole>(std::move(sink), TerminalFromSystem());
  }
  return std::make_unique<PlainConsole>(std::move(sink));
}

}  // namespace quillet
