// The progress line of bbsfile's long commands.

#include "progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/text_streams.h"

#ifdef _WIN32
#include <iostream>
#else
#include <unistd.h>

#include <cerrno>
#endif

namespace quillet::bbsfile {

namespace {

// Nobody notices a second's work; after that, ten redraws a second read as
// smooth and cost nothing beside the work.
constexpr uint64_t kFirstDrawAfter = 1000;
constexpr uint64_t kRedrawEvery = 100;
// Kept within an 80-column terminal, so the line never wraps and "\r"
// always reaches its start.
constexpr size_t kMostColumns = 79;

uint64_t SteadyMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

class StandardError final : public ProgressTerminal {
 public:
  StandardError() : terminal_(StandardErrorIsTerminal()) {}
  bool IsTerminal() override { return terminal_; }
  uint64_t Milliseconds() override { return SteadyMilliseconds(); }
  void Write(std::string_view text) override {
#ifdef _WIN32
    // Through the console's own text stream, which draws the line's
    // characters and takes "\r" back to the row's start.
    std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cerr.flush();
#else
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
#endif
  }

 private:
  bool terminal_;
};

#ifndef _WIN32
class FdOutput final : public ProgressTerminal {
 public:
  FdOutput(int fd, uint64_t (*clock)()) : fd_(fd), clock_(clock ? clock : SteadyMilliseconds) {}
  bool IsTerminal() override { return isatty(fd_) == 1; }
  uint64_t Milliseconds() override { return clock_(); }
  void Write(std::string_view text) override {
    while (!text.empty()) {
      ssize_t n = write(fd_, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // a line nobody can see is no failure of the work
      text.remove_prefix(static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  uint64_t (*clock_)();
};
#endif

}  // namespace

ProgressTerminal& StandardErrorTerminal() {
  static StandardError terminal;
  return terminal;
}

#ifndef _WIN32
std::unique_ptr<ProgressTerminal> FdTerminal(int fd, uint64_t (*clock)()) {
  return std::make_unique<FdOutput>(fd, clock);
}
#endif

Progress::Progress(std::string what, uint64_t total, std::ostream* output,
                   ProgressTerminal& terminal)
    : what_(std::move(what)),
      total_(total),
      output_(output),
      terminal_(terminal),
      watched_(terminal.IsTerminal()) {
  if (watched_) start_ = terminal_.Milliseconds();
}

Progress::~Progress() {
  Clear();
}

void Progress::Step(uint64_t done) {
  if (!watched_) return;
  uint64_t now = terminal_.Milliseconds();
  if (now - start_ < kFirstDrawAfter) return;
  if (drawnOnce_ && now - lastDrawn_ < kRedrawEvery) return;
  lastDrawn_ = now;
  drawnOnce_ = true;
  if (output_ != nullptr && shown_ == 0) output_->flush();
  std::string text = Text(done);
  std::string line = "\r" + text;
  // Blanks over what is left of a longer line drawn before.
  if (text.size() < shown_) line.append(shown_ - text.size(), ' ');
  shown_ = std::max(shown_, text.size());
  terminal_.Write(line);
}

void Progress::Clear() {
  if (shown_ == 0) return;
  std::string wipe = "\r";
  wipe.append(shown_, ' ');
  wipe += '\r';
  terminal_.Write(wipe);
  shown_ = 0;
}

std::string Progress::Text(uint64_t done) const {
  std::string text = "bbsfile: " + what_ + " " + std::to_string(done);
  if (total_ > 0) {
    uint64_t percent = done >= total_ ? 100 : done * 100 / total_;
    text += " of " + std::to_string(total_) + " (" + std::to_string(percent) + "%)";
  }
  if (text.size() > kMostColumns) text.resize(kMostColumns);
  return text;
}

}  // namespace quillet::bbsfile
