#include "log/log.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "log/fatal_exit.h"
#include "platform/end.h"
#include "platform/env.h"
#include "platform/user_break.h"

namespace quillet {

namespace {

// A text never holds more than this many characters.
constexpr size_t kMaxText = 255;
// Of an existing log only its tail is searched for the end-of-file mark.
constexpr uint64_t kEofSearchBytes = 128;
constexpr char kEofMark = 0x1A;
// Shown in place of the tail of a console line that is too long.
constexpr char kMoreMark = 0x10;

constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view Cut(std::string_view text) {
  return text.substr(0, kMaxText);
}

// Appends a number of 0 to 99 with two digits; larger ones in full.
void AppendTwoDigits(std::string& s, uint16_t n) {
  if (n < 10) s += '0';
  s += std::to_string(n);
}

std::string_view Mark(uint8_t level) {
  switch (level) {
    case 0:
      return "! ";
    case 1:
      return "+ ";
    case 2:
      return "* ";
    case 3:
      return "- ";
    case 4:
      return "# ";
    case 5:
      return ": ";
    case 6:
      return "  ";
    default:
      return "";
  }
}

// Writes `line` and CR LF in one call, so the line reaches the operating
// system whole. Control bytes become "?": a user name holding CR, LF or
// Ctrl-Z must not forge a line or make the next open cut the log. The line
// is changed in place; the console has shown it already.
Code WriteToFile(File& file, std::string& line) {
  for (char& c : line) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  line += "\r\n";
  return file.Write(line.data(), line.size());
}

// Cuts an existing log just before the first end-of-file mark in its last
// bytes, so new lines take the mark's place.
Code CutAtEofMark(File& file) {
  uint64_t size = 0;
  if (Code c = file.Size(&size); c != kOk) return c;
  uint64_t start = size > kEofSearchBytes ? size - kEofSearchBytes : 0;
  if (Code c = file.Seek(start); c != kOk) return c;
  char tail[kEofSearchBytes];
  size_t have = 0;
  while (have < size - start) {
    size_t got = 0;
    if (Code c = file.Read(tail + have, static_cast<size_t>(size - start) - have, &got); c != kOk) {
      return c;
    }
    if (got == 0) break;
    have += got;
  }
  for (size_t i = 0; i < have; ++i) {
    if (tail[i] == kEofMark) return file.Truncate(start + i);
  }
  return kOk;
}

// Opens the log for appending, creating it when it is missing; `*created`
// says whether it was. Appending in both cases: another run may share the
// log, and each line must land at its end as it is then, not at an offset
// this run remembers.
Code OpenLogFile(Env& env, const std::string& path, std::unique_ptr<File>* file, bool* created,
                 bool* exists) {
  std::vector<std::string> names;
  bool missing = env.Spellings(path, &names) == kOk && names.empty();
  *exists = !missing && !names.empty();
  SetLastFailureReason("");
  Code code = env.Open(path, OpenMode::kAppendCreate, file);
  if (code != kOk) return code;
  *created = missing;
  code = CutAtEofMark(**file);
  if (code != kOk) file->reset();
  return code;
}

}  // namespace

void ShowOnConsole(Console& con, std::string_view line) {
  int edge = con.RightEdge();
  std::string shown(line);
  // A line must end before the last usable column, or the line end that
  // follows would leave an empty row behind it.
  if (edge >= 2 && shown.size() > static_cast<size_t>(edge - 1)) {
    shown.resize(static_cast<size_t>(edge - 2));
    shown += kMoreMark;
  }
  con.MoveTo(1, con.Row());
  con.Write(shown);
  con.LineEnd();
}

// The line of `level` for `msg`: mark, day, month, time, tag, message, cut
// to the length of a text. Cutting once at the end keeps the same bytes as
// cutting after every prefix, since each prefix goes in front.
std::string LogChannel::BuildLine(std::string_view msg, uint8_t level) const {
  LocalTime now = env_.Now();
  std::string s;
  s.reserve(32 + Tag.size() + msg.size());
  s += Mark(level);
  AppendTwoDigits(s, now.day);
  s += ' ';
  s += now.month >= 1 && now.month <= 12 ? kMonthNames[now.month - 1] : "???";
  s += ' ';
  AppendTwoDigits(s, now.hour);
  s += ':';
  AppendTwoDigits(s, now.minute);
  s += ':';
  AppendTwoDigits(s, now.second);
  s += ' ';
  s += Tag;
  s += ' ';
  if (level >= 2) s += ' ';
  s += msg;
  if (s.size() > kMaxText) s.resize(kMaxText);
  return s;
}

// A write that fails ends the use of the file: it is closed and gets
// nothing more, so the report of the failure (and whatever the end path
// logs after it) still reaches the console in full. The failure ends the
// run, unless the run is ending already: then the report under way goes on.
void LogChannel::WriteLine(std::string& line) {
  Code code = WriteToFile(*LogFile, line);
  if (code == kOk) return;
  (void)LogFile->Close();
  LogFile.reset();
  IsOpen = false;
  if (!ending_) EndRun(static_cast<uint16_t>(code));
}

void LogInit(LogChannel& log, EndPath& end) {
  // A run begins: breaks count again, also after an earlier run in this
  // process held them for its report.
  ReleaseBreaks();
  log.end_ = &end;
  log.SavedExitHandler = end.slot;
  end.slot = [&log, &end] { FatalExit(log, end.code, end.undo); };
  log.Tag = "*ZEM";
  log.Threshold = 6;
  log.LastMsg = "Initialized LOG system";
}

void LogConfigure(LogChannel& log, std::string_view tag, uint8_t threshold,
                  std::string_view progName) {
  log.Tag = tag;
  log.Threshold = threshold;
  log.ProgName = progName;
}

std::string LogOpenFailedMessage(std::string_view path, bool exists, std::string_view reason) {
  constexpr size_t kMost = 55;
  std::string head = exists ? "Cannot open " : "Cannot create ";
  std::string tail = ": " + std::string(reason);
  std::string name(path);
  if (head.size() + name.size() + tail.size() > kMost) {
    size_t room = kMost > head.size() + tail.size() + 3 ? kMost - head.size() - tail.size() - 3 : 0;
    name = "..." + name.substr(name.size() > room ? name.size() - room : 0);
  }
  return (head + name + tail).substr(0, kMost);
}

void LogOpen(LogChannel& log, std::string_view path) {
  log.IsOpen = false;
  log.created_ = false;
  if (!path.empty()) {
    std::unique_ptr<File> file;
    bool exists = true;
    if (Code code = OpenLogFile(log.env_, std::string(Cut(path)), &file, &log.created_, &exists)) {
      std::string reason = LastFailureReason();
      if (reason.empty()) reason = CodeReason(code);
      log.con_.Write("Error while Creating LOG-File");
      log.con_.LineEnd();
      LogWrite(log, LogOpenFailedMessage(Cut(path), exists, reason), kLogError);
      EndRun(kInvalidFunction);
    }
    log.LogFile = std::move(file);
    log.IsOpen = true;
    // Every run's lines stand behind an empty line, whatever the threshold.
    std::string separator;
    log.WriteLine(separator);
  }
  LogWrite(log, "Begin, " + log.ProgName, kLogMilestone);
}

bool LogWants(const LogChannel& log, uint8_t level) {
  return log.IsOpen && level <= log.Threshold;
}

void LogWrite(LogChannel& log, std::string_view msg, uint8_t level) {
  msg = Cut(msg);
  if (level >= 1 && level <= 5) log.LastMsg = msg;
  bool toConsole = level <= kLogMilestone;
  bool toFile = LogWants(log, level);
  // Most trace lines go nowhere; they must cost next to nothing.
  if (!toConsole && !toFile) return;
  std::string line = log.BuildLine(msg, level);
  if (toConsole) {
    ShowOnConsole(log.con_, line);
    log.lastShown_ = line;
    log.lastShownMsg_ = msg;
    log.lastShownLevel_ = level;
    log.lastShownEnds_ = log.con_.LineEnds();
  }
  if (toFile) log.WriteLine(line);
}

bool LogCreatedHere(const LogChannel& log) {
  return log.IsOpen && log.created_;
}

void LogSetAccess(LogChannel& log, const FileAccess& access) {
  if (!log.IsOpen) return;
  bool ownerKept = true;
  (void)log.LogFile->SetAccess(access, &ownerKept);
}

void LogClose(LogChannel& log, std::string_view msg) {
  std::string end = "End.  ";
  end += msg;
  LogWrite(log, end, kLogMilestone);
  if (!log.IsOpen) return;
  // The file counts as closed whatever Close reports: a report that follows
  // a failed close then goes to the console only.
  Code code = log.LogFile->Close();
  log.LogFile.reset();
  log.IsOpen = false;
  // A failed close is reported like any other failure, so the exit handler
  // stays in place until the close has succeeded.
  FailIf(code);
  if (log.end_ != nullptr) log.end_->slot = log.SavedExitHandler;
}

}  // namespace quillet
