#ifndef QUILLET_TOOLS_BBSFILE_PROGRESS_H_
#define QUILLET_TOOLS_BBSFILE_PROGRESS_H_

// One self-overwriting line on the standard error that shows how far a long
// piece of work has come: "bbsfile: reading users 41000 of 120000 (34%)".
// Only a terminal gets it, and only once the work has taken about a second;
// a pipe, a file or a cron mail never sees a byte of it.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace quillet::bbsfile {

// Where the line is drawn and the clock it is timed by.
class ProgressTerminal {
 public:
  virtual ~ProgressTerminal() = default;
  // True when a person may be watching: the line is drawn only then.
  virtual bool IsTerminal() = 0;
  // A clock that never goes back, in milliseconds.
  virtual uint64_t Milliseconds() = 0;
  virtual void Write(std::string_view text) = 0;
};

// The standard error of this process and the steady clock.
ProgressTerminal& StandardErrorTerminal();
#ifndef _WIN32
// File descriptor `fd` (a terminal, a pipe) timed by the steady clock, or
// by `clock` when given.
std::unique_ptr<ProgressTerminal> FdTerminal(int fd, uint64_t (*clock)() = nullptr);
#endif

class Progress {
 public:
  // `total` is how many steps the work has (0: not known). `output` is the
  // command's own output, which is flushed before the line is drawn, so that
  // what the command wrote stands above the line.
  Progress(std::string what, uint64_t total, std::ostream* output = nullptr,
           ProgressTerminal& terminal = StandardErrorTerminal());
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();

  // Cheap where nothing is drawn; redraws at most ten times a second, and
  // only after the first second.
  void Step(uint64_t done);
  // The total learnt after the work began.
  void SetTotal(uint64_t total) { total_ = total; }
  // Wipes the line, before the command writes output of its own; a later
  // Step draws it again.
  void Clear();

 private:
  std::string Text(uint64_t done) const;

  std::string what_;
  uint64_t total_;
  std::ostream* output_;
  ProgressTerminal& terminal_;
  bool watched_;
  uint64_t start_ = 0;
  uint64_t lastDrawn_ = 0;
  bool drawnOnce_ = false;
  size_t shown_ = 0;  // characters of the line on the screen now
};

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_PROGRESS_H_
