// The progress line of bbsfile's long commands, on a terminal of the test's
// own whose clock the test moves.

#include "bbsfile/progress.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::testing {
namespace {

using bbsfile::Progress;
using bbsfile::ProgressTerminal;

class FakeTerminal final : public ProgressTerminal {
 public:
  explicit FakeTerminal(bool terminal) : terminal_(terminal) {}
  bool IsTerminal() override { return terminal_; }
  uint64_t Milliseconds() override { return now; }
  void Write(std::string_view text) override { written.emplace_back(text); }

  uint64_t now = 5000;
  std::vector<std::string> written;

 private:
  bool terminal_;
};

// The row of the screen the line is drawn on, as a terminal shows it after
// all that was written: "\r" goes back to its start, a character takes the
// place of the one under the cursor. Trailing blanks are not shown.
std::string Screen(const std::vector<std::string>& written) {
  std::string row;
  size_t cursor = 0;
  for (const std::string& w : written) {
    for (char c : w) {
      if (c == '\r') {
        cursor = 0;
        continue;
      }
      if (cursor == row.size()) row += ' ';
      row[cursor++] = c;
    }
  }
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// An output that notes how much of the line had been written when it was
// flushed.
class NotedFlushes final : public std::stringbuf {
 public:
  explicit NotedFlushes(const FakeTerminal& term) : term_(term) {}
  std::vector<size_t> flushedAt;

 protected:
  int sync() override {
    flushedAt.push_back(term_.written.size());
    return std::stringbuf::sync();
  }

 private:
  const FakeTerminal& term_;
};

TEST(Progress, DrawnOnlyAfterASecondAndAtMostTenTimesASecond) {
  FakeTerminal term(true);
  {
    Progress p("reading users", 200, nullptr, term);
    for (uint64_t i = 0; i < 50; ++i) p.Step(i);
    term.now += 999;
    p.Step(60);
    EXPECT_TRUE(term.written.empty()) << "work of less than a second shows nothing";
    term.now += 1;
    p.Step(70);
    ASSERT_EQ(term.written.size(), 1u);
    EXPECT_EQ(term.written[0], "\rbbsfile: reading users 70 of 200 (35%)");
    // Within the tenth of a second nothing more is drawn, however many steps.
    term.now += 99;
    for (uint64_t i = 71; i < 150; ++i) p.Step(i);
    EXPECT_EQ(term.written.size(), 1u);
    term.now += 1;
    p.Step(200);
    ASSERT_EQ(term.written.size(), 2u);
    EXPECT_EQ(term.written[1], "\rbbsfile: reading users 200 of 200 (100%)");
  }
  // Gone with the work: blanks over the whole line, the cursor back at its start.
  ASSERT_EQ(term.written.size(), 3u);
  EXPECT_EQ(Screen(term.written), "");
  EXPECT_EQ(term.written[2].back(), '\r') << "the cursor back at the start of the row";
}

TEST(Progress, NothingReachesWhatIsNoTerminal) {
  FakeTerminal pipe(false);
  {
    Progress p("comparing users", 10, nullptr, pipe);
    for (uint64_t i = 0; i < 10; ++i) {
      pipe.now += 1000;
      p.Step(i);
      p.Clear();
    }
  }
  EXPECT_TRUE(pipe.written.empty());
}

// The command's own output stands above the line: it is flushed before the
// line is drawn, and the line is wiped before the command writes more.
TEST(Progress, OutputOfTheCommandIsNeverMixedIntoTheLine) {
  FakeTerminal term(true);
  NotedFlushes buf(term);
  std::ostream out(&buf);
  Progress p("previewing the pass over users", 0, &out, term);
  term.now += 1000;
  p.Step(5);
  ASSERT_EQ(term.written.size(), 1u);
  EXPECT_EQ(buf.flushedAt, std::vector<size_t>{0}) << "flushed before the line was drawn";
  EXPECT_EQ(Screen(term.written), "bbsfile: previewing the pass over users 5") << "no total known";
  p.Clear();
  EXPECT_EQ(Screen(term.written), "");
  p.Clear();
  EXPECT_EQ(term.written.size(), 2u) << "a line already wiped is not wiped again";
  // A shorter line drawn over a longer one leaves none of its letters.
  p.SetTotal(10);
  term.now += 100;
  p.Step(10);
  term.now += 100;
  p.Step(7);
  EXPECT_EQ(Screen(term.written), "bbsfile: previewing the pass over users 7 of 10 (70%)");
}

TEST(Progress, TheLineNeverWrapsOnAnEightyColumnTerminal) {
  FakeTerminal term(true);
  Progress p(std::string(100, 'x'), 1000000, nullptr, term);
  term.now += 1000;
  p.Step(1);
  ASSERT_EQ(term.written.size(), 1u);
  EXPECT_EQ(term.written[0].size(), 1u + 79u);
}

}  // namespace
}  // namespace quillet::testing
