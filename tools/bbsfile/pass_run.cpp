#include "pass_run.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "host/host_dirs.h"
#include "host/records.h"
#include "log/log.h"
#include "platform/console.h"
#include "platform/console_output.h"
#include "platform/end.h"
#include "platform/plain_console.h"
#include "platform/user_break.h"
#include "validate/user_files.h"

namespace quillet::bbsfile {

namespace {

// The pass's console text, to the output where there is one.
class ShownSink final : public OutputSink {
 public:
  ShownSink(std::ostream* out, Progress& progress, bool& broken)
      : out_(out), progress_(progress), broken_(broken) {}
  Code Put(std::string_view bytes) override {
    if (out_ == nullptr) return kOk;
    progress_.Clear();
    *out_ << bytes;
    if (!*out_) {
      // Nobody reads the rest (| head): the pass is cut short as by a
      // break, rather than writing a board's worth of scratch for nothing.
      if (!broken_) RequestBreak();
      broken_ = true;
      return kDiskWriteError;
    }
    return kOk;
  }

 private:
  std::ostream* out_;
  Progress& progress_;
  bool& broken_;
};

class StringSink final : public OutputSink {
 public:
  Code Put(std::string_view bytes) override {
    text.append(bytes);
    return kOk;
  }
  std::string text;
};

// The pass's console, passed on as it is; the running number the pass
// shows for each user it reaches moves the progress line on. How many users
// there are is known once the pass has read its settings and CONFIG.PRO.
class ProgressConsole final : public ConsoleWrapper {
 public:
  ProgressConsole(Console& inner, Progress& progress, Env& board)
      : ConsoleWrapper(inner), progress_(progress), board_(board) {}

 protected:
  void DoWrite(std::string_view text) override {
    inner_.Write(text);
    // "#     3: Ann Baker"
    if (text.size() < 2 || text[0] != '#') return;
    size_t i = 1;
    while (i < text.size() && text[i] == ' ') ++i;
    uint64_t number = 0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), number);
    if (ec != std::errc() || end == text.data() + text.size() || *end != ':') return;
    if (!totalKnown_) LearnTotal();
    progress_.Step(number);
  }

 private:
  // The records of the user file the pass reads, on the board as it stands
  // (the live file, or the backup an interrupted pass left). Read from the
  // board's own layer, so the pass's names in the overlay stay as they are.
  void LearnTotal() {
    totalKnown_ = true;
    std::string dir;
    if (HostDirs(board_).FindUserDir(&dir) != kOk) return;
    uint64_t most = 0;
    for (std::string_view name : {kUsersFile.live, kUsersFile.backup}) {
      std::unique_ptr<File> f;
      uint64_t size = 0;
      if (board_.Open(dir + std::string(name), OpenMode::kReadOnly, &f) != kOk) continue;
      if (f->Size(&size) == kOk) most = std::max(most, size);
      (void)f->Close();
    }
    progress_.SetTotal(most / kUserRecordSize);
  }

  Progress& progress_;
  Env& board_;
  bool totalKnown_ = false;
};

}  // namespace

PassRun::PassRun(Env& board, Env& scratch, const std::string& workDir, const std::string& program)
    : board_(board), env_(&board, &scratch, workDir) {
  if (!program.empty()) env_.SetProgramPath(program);
}

RunReport PassRun::Run(std::ostream* shown, Progress& progress) {
  ShownSink sink(shown, progress, broken_);
  PlainConsole con(sink);
  ProgressConsole watched(con, progress, board_);
  RunReport report = RunAndReport(env_, watched, {"V"});
  watched.Finish();
  progress.Clear();
  return report;
}

std::string ShownReport(const RunReport& report) {
  StringSink sink;
  {
    PlainConsole con(sink);
    for (const std::string& line : report.reportShown) ShowOnConsole(con, line);
    con.Finish();
  }
  return sink.text;
}

}  // namespace quillet::bbsfile
