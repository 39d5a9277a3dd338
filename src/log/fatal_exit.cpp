#include "log/fatal_exit.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "log/log.h"
#include "platform/end.h"
#include "platform/failure.h"
#include "platform/user_break.h"

namespace quillet {

namespace {

struct ExitCodeEntry {
  uint16_t code;
  std::string_view text;
};

constexpr ExitCodeEntry kExitCodeTexts[] = {
    {1, "1: Invalid function number"},
    {2, "2: File not found"},
    {3, "3: Path not found"},
    {4, "4: Too many open files"},
    {5, "5: File access denied"},
    {6, "6: Invalid file handle"},
    {12, "12: Invalid file access code"},
    {15, "15: Invalid drive number"},
    {16, "16: Cannot remove current directory"},
    {17, "17: Cannot rename across drives"},
    {100, "100: Disk read error"},
    {101, "101: Disk write error"},
    {102, "102: File not assigned"},
    {103, "103: File not open"},
    {104, "104: File not open for input"},
    {105, "105: File not open for output"},
    {106, "106: Invalid numeric format"},
    {150, "150: Disk is write-protected"},
    {151, "151: Bad drive request struct length"},
    {152, "152: Drive not ready"},
    {154, "154: CRC error in data"},
    {156, "156: Disk seek error"},
    {157, "157: Unknown media type"},
    {158, "158: Sector Not Found"},
    {159, "159: Printer out of paper"},
    {160, "160: Device write fault"},
    {161, "161: Device read fault"},
    {162, "162: Hardware failure"},
    {200, "200: Division by zero"},
    {201, "201: Range check error"},
    {202, "202: Stack overflow error"},
    {203, "203: Heap overflow error"},
    {204, "204: Invalid pointer operation"},
    {205, "205: Floating point overflow"},
    {206, "206: Floating point underflow"},
    {207, "207: Invalid floating point operation"},
    {208, "208: Overlay manager not installed"},
    {209, "209: Overlay file read error"},
    {210, "210: Object not initialized"},
    {211, "211: Call to abstract method"},
    {212, "212: Stream registration error"},
    {213, "213: Collection index out of range"},
    {214, "214: Collection overflow error"},
};

}  // namespace

std::string_view ExitCodeText(uint16_t code) {
  for (const ExitCodeEntry& e : kExitCodeTexts) {
    if (e.code == code) return e.text;
  }
  return {};
}

std::string CodeText(Code code) {
  std::string_view text = ExitCodeText(static_cast<uint16_t>(code));
  if (!text.empty()) return std::string(text);
  return std::to_string(code) + ": system failure";
}

void FatalExit(LogChannel& log, uint16_t code, ExitHandler& undo) {
  if (code == 0) return;
  // A break now (a second Ctrl-C, a burst of SIGTERMs) would cut the report
  // or the undo short at its next console line: the run is ending already.
  HoldBreaks();
  log.ending_ = true;
  std::string line = "Fatal Error: #";
  line += ExitCodeText(code);
  // A pass under way is put back after the report, whatever becomes of the
  // report's lines, and before the end line.
  ExitHandler undoing = std::move(undo);
  undo = nullptr;
  try {
    // The table has no text for a failure of today's systems: a line of
    // ours names the system's own reason, so the report is not a bare "#".
    if (code == kUnmappedFailure) {
      std::string reason = LastFailureReason();
      LogWrite(log, "The system's reason: " + (reason.empty() ? std::string("none given") : reason),
               kLogError);
    }
    // The error line shown just before, if nothing came between, says why.
    FailureReport& report = log.report_;
    report = FailureReport{};
    report.lastMsg = log.LastMsg;
    if (!log.lastShown_.empty() && log.lastShownLevel_ == kLogError &&
        log.lastShownEnds_ == log.con_.LineEnds()) {
      report.shown.push_back(log.lastShown_);
      report.lineBefore = log.lastShownMsg_;
    }
    LogWrite(log, line, kLogError);
    report.shown.push_back(log.lastShown_);
    // Level 0 leaves LastMsg alone, so this quotes the last line before the failure.
    LogWrite(log, "Last LOG-message was: " + log.LastMsg, kLogError);
    report.shown.push_back(log.lastShown_);
  } catch (...) {
    if (undoing) undoing();
    throw;
  }
  if (undoing) undoing();
  LogClose(log, "");
  log.reported_ = true;
  log.con_.LineEnd();
  // The slot is empty by now, so this ends the run for good.
  EndRun(code);
}

}  // namespace quillet
