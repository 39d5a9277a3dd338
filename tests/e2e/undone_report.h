#ifndef QUILLET_TESTS_E2E_UNDONE_REPORT_H_
#define QUILLET_TESTS_E2E_UNDONE_REPORT_H_

// The report of a failed pass and its undo as the real program's log and
// console end in them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "support/crlf_lines.h"

namespace quillet::testing {

// The messages of the log's last run, without their marks' time stamps:
// "! Fatal Error: ..." and so on.
inline std::vector<std::string> LastRun(const std::string& log) {
  std::vector<std::string> lines;
  size_t start = log.rfind("\r\n\r\n");
  start = start == std::string::npos ? 0 : start + 4;
  for (const std::string& line : CrLfLines(log.substr(start))) {
    // "! 05 Mar 14:03:09 QLET message": mark, then the text after the tag.
    size_t tag = line.find(" QLET ");
    if (tag != std::string::npos && line.size() > 2) {
      std::string text = line.substr(tag + 6);
      if (!text.empty() && text[0] == ' ') text.erase(0, 1);
      lines.push_back(line.substr(0, 2) + text);
    }
  }
  return lines;
}

// The report's lines and the undo's, as the log and the console end: the
// undo took away the pass's own files, and the board's are as it found them.
inline std::vector<std::string> UndoneReport(const std::string& fatal, const std::string& last) {
  return {"! Fatal Error: #" + fatal, "! Last LOG-message was: " + last,
          "+ Undone: USERS.BBS and USERSPB.BBS are as they were", "+ End.  "};
}

inline std::vector<std::string> Tail(const std::vector<std::string>& v, size_t n) {
  return std::vector<std::string>(v.end() - static_cast<std::ptrdiff_t>(std::min(n, v.size())),
                                  v.end());
}

// The last lines of a run, as many as an undone report has.
inline std::vector<std::string> ReportTail(const std::vector<std::string>& run) {
  return Tail(run, UndoneReport("", "").size());
}

// The message that the report's second line quotes, from the run's lines
// ending in the report (`report` is where the report begins).
inline std::string QuotedLast(const std::vector<std::string>& run, size_t report) {
  const std::string prefix = "! Last LOG-message was: ";
  if (report + 1 >= run.size() || run[report + 1].rfind(prefix, 0) != 0) return "";
  return run[report + 1].substr(prefix.size());
}

// The quoted message is the pass's last step: the last line of levels 1 to
// 5 the log holds before the report, or a file opening, which is quoted
// though the log's level keeps it out of the file.
inline void ExpectQuotesTheLastStep(const std::vector<std::string>& run) {
  ASSERT_GE(run.size(), UndoneReport("", "").size());
  size_t report = run.size() - UndoneReport("", "").size();
  std::string quoted = QuotedLast(run, report);
  std::string before;
  for (size_t i = report; i > 0; --i) {
    const std::string& line = run[i - 1];
    if (line.rfind("+ ", 0) == 0 || line.rfind("* ", 0) == 0 || line.rfind("# ", 0) == 0) {
      before = line.substr(2);
      break;
    }
  }
  if (quoted.rfind("Opening to ", 0) == 0) return;
  EXPECT_EQ(quoted, before) << "the report quotes no step of the pass";
}

// The console's last lines, in the log's form ("! Fatal Error: ...").
inline std::vector<std::string> ConsoleTail(const std::string& out, size_t n) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    size_t tag = line.find(" QLET ");
    if (tag != std::string::npos) lines.push_back(line.substr(0, 2) + line.substr(tag + 6));
    at = end + 1;
  }
  return Tail(lines, n);
}

// The console ends in the lines of `want` as the console shows them: without
// trailing blanks, and a line too long for the row cut at the marker.
inline void ExpectConsoleEnds(const std::string& out, const std::vector<std::string>& want) {
  const std::string more = "\u25BA";
  std::vector<std::string> got = ConsoleTail(out, want.size());
  ASSERT_EQ(got.size(), want.size()) << out;
  for (size_t i = 0; i < want.size(); ++i) {
    // The log holds names in the board's code page; the console shows them.
    std::string w = Cp437ToUtf8(want[i]);
    while (!w.empty() && w.back() == ' ') w.pop_back();
    const std::string& g = got[i];
    if (g.size() >= more.size() && g.compare(g.size() - more.size(), more.size(), more) == 0) {
      std::string shown = g.substr(0, g.size() - more.size());
      EXPECT_EQ(w.substr(0, shown.size()), shown) << i;
    } else {
      EXPECT_EQ(g, w) << i;
    }
  }
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_E2E_UNDONE_REPORT_H_
