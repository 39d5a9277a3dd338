/*
 * Checks byte for byte what a LogWrite puts into the log file, onto the console and into the last
 * message, and how opening, closing and failing files change that. A test opens a LogRig with a
 * threshold, writes lines and compares the file or the screen. The level of a message decides its
 * mark and which of the three places it reaches. Where a failure is expected the calls go through
 * Run, because the failure does not return to the caller but goes to the end path, whose report
 * then joins the screen text.
 */
#include "log/log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "log/log_rig.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

// Each entry gets its own line ending, so a leading "" stands for the empty separator line written
// before the begin line: {"", "x"} gives "\r\nx\r\n".
std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

TEST(LogLine, EachLevelByteForByte) {
  struct Case {
    uint8_t level;
    std::string line;
    bool onConsole;
    bool setsLastMsg;
  };
  // Levels 0 and 1 reach the console and have one blank after the tag; from 2 on there are two
  // blanks and the line is for the file alone. Levels 1 to 5 become the last message. From 7 on
  // there is no mark.
  const Case cases[] = {
      {0, "! 05 Mar 14:03:09 QLET Template NEWUSER not found!", true, false},
      {1, "+ 05 Mar 14:03:09 QLET Template NEWUSER not found!", true, true},
      {2, "* 05 Mar 14:03:09 QLET  Template NEWUSER not found!", false, true},
      {3, "- 05 Mar 14:03:09 QLET  Template NEWUSER not found!", false, true},
      {4, "# 05 Mar 14:03:09 QLET  Template NEWUSER not found!", false, true},
      {5, ": 05 Mar 14:03:09 QLET  Template NEWUSER not found!", false, true},
      {6, "  05 Mar 14:03:09 QLET  Template NEWUSER not found!", false, false},
      {7, "05 Mar 14:03:09 QLET  Template NEWUSER not found!", false, false},
      {255, "05 Mar 14:03:09 QLET  Template NEWUSER not found!", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.level});
    LogRig rig;
    rig.Open(255);
    const std::string before = rig.con.Text();
    LogWrite(rig.log, "Template NEWUSER not found!", c.level);
    EXPECT_EQ(rig.Log(), Lines({"", kBeginLine, c.line}));
    EXPECT_EQ(rig.con.Text(), c.onConsole ? before + c.line + "\n" : before);
    EXPECT_EQ(rig.log.lastMsg(),
              c.setsLastMsg ? "Template NEWUSER not found!" : "Begin, Quillet v1.00");
  }
}

TEST(LogLine, TheExampleRunAndSingleDigitClock) {
  LogRig rig;
  rig.Open(6);
  LogWrite(rig.log, "Template NEWUSER not found!", 0);
  LogWrite(rig.log, "Validated Test User using NEWUSER template", 2);
  LogWrite(rig.log, "Opening to read: USERS.BAK", 4);
  // The time is taken anew for each line, so moving the clock here changes only the lines that
  // follow. Day, hour, minute and second are padded to two digits, and the year is not shown.
  rig.env.now = {2001, 1, 1, 9, 5, 7};
  LogWrite(rig.log, "QUILLET - \"Procedure Init;\"", 6);
  LogClose(rig.log, "");
  EXPECT_EQ(rig.Log(), Lines({
                           "",
                           "+ 05 Mar 14:03:09 QLET Begin, Quillet v1.00",
                           "! 05 Mar 14:03:09 QLET Template NEWUSER not found!",
                           "* 05 Mar 14:03:09 QLET  Validated Test User using NEWUSER template",
                           "# 05 Mar 14:03:09 QLET  Opening to read: USERS.BAK",
                           "  01 Jan 09:05:07 QLET  QUILLET - \"Procedure Init;\"",
                           "+ 01 Jan 09:05:07 QLET End.  ",
                       }));
}

TEST(LogLine, TwoDigitFieldsOfTenAndMore) {
  LogRig rig;
  rig.env.now = {2010, 10, 10, 10, 10, 10};
  rig.Open(6);
  rig.env.now = {1999, 12, 31, 23, 59, 59};
  LogClose(rig.log, "");
  EXPECT_EQ(rig.Log(), Lines({
                           "",
                           "+ 10 Oct 10:10:10 QLET Begin, Quillet v1.00",
                           "+ 31 Dec 23:59:59 QLET End.  ",
                       }));
}

TEST(LogLine, ClockIsReadOnlyForLinesThatGoSomewhere) {
  LogRig rig;
  rig.Open(2);  // the begin line reads the clock once
  EXPECT_EQ(rig.faults.clockReads, 1);
  // With threshold 2, levels 6 and 4 go nowhere and cost no clock read. The two lines after them
  // cost one each, 1 + 2 = 3, although the second goes to two places: console and file share one
  // reading.
  LogWrite(rig.log, "reaches nothing", 6);
  LogWrite(rig.log, "reaches nothing either", 4);
  EXPECT_EQ(rig.faults.clockReads, 1);
  LogWrite(rig.log, "file only", 2);
  LogWrite(rig.log, "console and file", 1);
  EXPECT_EQ(rig.faults.clockReads, 3);
  EXPECT_EQ(rig.log.lastMsg(), "console and file");
}

TEST(LogLine, LongLinesAreCutTo255) {
  const std::string longMsg(300, 'x');
  for (uint8_t level : {uint8_t{0}, uint8_t{2}, uint8_t{7}}) {
    SCOPED_TRACE(int{level});
    LogRig rig;
    rig.Open(255);
    LogWrite(rig.log, longMsg, level);
    std::string log = rig.Log();
    // The search starts three from the end, just before the final line break, so it finds the
    // break that closes the previous line; adding 2 steps over it. What remains is the long line
    // with its own ending.
    std::string last = log.substr(log.rfind("\r\n", log.size() - 3) + 2);
    ASSERT_EQ(last.size(), 255u + 2);
    // The limit of 255 includes the prefix: at level 0 its 23 characters leave room for 232 of the
    // 300. Indexes 253 and 254 are the last two kept, and the line ending comes on top.
    EXPECT_EQ(last.substr(253), "xx\r\n");
    EXPECT_NE(last.find("05 Mar 14:03:09 QLET "), std::string::npos);
  }
  LogRig rig;
  rig.Open(0);
  // Level 3 is above threshold 0 and is not written, yet it is stored as the last message, cut to
  // 255 with no prefix counted.
  LogWrite(rig.log, longMsg, 3);
  EXPECT_EQ(rig.log.lastMsg(), std::string(255, 'x'));
}

TEST(LogConsole, ShortenedBeforeTheRightEdge) {
  // The level-0 prefix "! 05 Mar 14:03:09 QLET " is 23 characters.
  struct Case {
    int width;
    size_t lineLength;
    bool whole;
  };
  // A line is shown whole up to two characters less than the width: 78 of 80, 38 of 40. One more
  // and it is shortened.
  const Case cases[] = {
      {80, 78, true}, {80, 79, false}, {80, 90, false}, {80, 255, false},
      {40, 38, true}, {40, 39, false}, {40, 60, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " columns, line of " + std::to_string(c.lineLength));
    LogRig rig(c.width);
    rig.Open(255, "");
    const int row = rig.con.cursorRow();
    std::string msg;
    // The message fills what the prefix leaves, 55 letters for a line of 78. The letters run
    // through the alphabet, so a cut one place off would show.
    for (size_t i = 0; msg.size() < c.lineLength - 23; ++i) msg += static_cast<char>('a' + i % 26);
    LogWrite(rig.log, msg, 0);
    const std::string line = "! " + kAt + msg;
    const size_t r = static_cast<size_t>(c.width - 1);
    // A shortened line keeps width - 3 characters and ends in the mark: 77 + 1 = 78 on 80 columns,
    // 37 + 1 = 38 on 40.
    const std::string shown = c.whole ? line : line.substr(0, r - 2) + "\x10";
    EXPECT_EQ(rig.con.RowText(row), shown);
    EXPECT_EQ(rig.con.cursorRow(), row + 1);  // no wrap, no empty row
    EXPECT_EQ(rig.con.cursorColumn(), 1);
  }
}

TEST(LogConsole, FileGetsTheWholeLineTheConsoleShortens) {
  LogRig rig;
  rig.Open(255);
  const std::string msg(90 - 23, 'm');
  LogWrite(rig.log, msg, 0);
  EXPECT_EQ(rig.Log(), Lines({"", kBeginLine, "! " + kAt + msg}));
  EXPECT_EQ(rig.con.RowText(2), ("! " + kAt + msg).substr(0, 77) + "\x10");
}

TEST(LogConsole, EchoStartsAtColumnOneWithoutClearingTheRow) {
  LogRig rig;
  rig.Open(2, "");
  const int row = rig.con.cursorRow();
  rig.con.Write("#     1: " + std::string(60, 'N'));
  LogWrite(rig.log, "Running Validator", 1);
  const std::string line = "+ " + kAt + "Running Validator";
  // The row held 69 characters, 9 of number and 60 N. The log line is 40 long and overwrites from
  // column 1, so 29 N remain behind it.
  EXPECT_EQ(rig.con.RowText(row), line + std::string(69 - line.size(), 'N'));
  EXPECT_EQ(rig.con.cursorRow(), row + 1);
}

TEST(LogThreshold, DecidesWhatReachesTheFile) {
  struct Case {
    uint8_t threshold;
    std::string log;
  };
  auto at = [](const std::string& mark, int level) {
    return mark + kAt + (level >= 2 ? " " : "") + "L" + std::to_string(level);
  };
  // A level is written when it is not above the threshold. At 0 the level 1 begin line is missing,
  // but the separator is still there.
  const Case cases[] = {
      {0, Lines({"", at("! ", 0)})},
      {2, Lines({"", kBeginLine, at("! ", 0), at("+ ", 1), at("* ", 2)})},
      {255, Lines({"", kBeginLine, at("! ", 0), at("+ ", 1), at("* ", 2), at("- ", 3), at("# ", 4),
                   at(": ", 5), at("  ", 6), at("", 7), at("", 200)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.threshold});
    LogRig rig;
    rig.Open(c.threshold);
    for (int level : {0, 1, 2, 3, 4, 5, 6, 7, 200}) {
      LogWrite(rig.log, std::string("L").append(std::to_string(level)),
               static_cast<uint8_t>(level));
    }
    EXPECT_EQ(rig.Log(), c.log);
    // The console shows levels 0 and 1 whatever the threshold.
    EXPECT_EQ(rig.con.Text(), kBeginLine + "\n" + at("! ", 0) + "\n" + at("+ ", 1) + "\n");
  }
}

TEST(LogOpen, AppendsBehindAnEmptyLineAndCutsAtTheEofMark) {
  const std::string filler(200, '.');
  std::string markAt10 = filler;
  markAt10[10] = '\x1A';
  std::string twoMarks = markAt10;
  twoMarks[150] = '\x1A';
  std::string firstOfTail = filler;
  // Only the last 128 bytes are searched for a mark. In 200 bytes that tail starts at index 72, so
  // a mark at 72 cuts the file there, while one at 71 stays in it as data.
  firstOfTail[200 - 128] = '\x1A';
  std::string justBeforeTail = filler;
  justBeforeTail[200 - 129] = '\x1A';
  struct Case {
    const char* name;
    std::string old;
    std::string kept;
  };
  // The first mark in the tail decides, and everything from it on is dropped, the mark included.
  // With marks at 10 and 150 the one at 10 lies before the tail, so the cut is at 150. The literal
  // with two marks is split because \x1Ab would be read as one longer hex escape.
  const Case cases[] = {
      {"empty", "", ""},
      {"old lines", "line 1\r\nline 2\r\n", "line 1\r\nline 2\r\n"},
      {"mark at the end", "line 1\r\n\x1A", "line 1\r\n"},
      {"first of two marks",
       "a\x1A"
       "b\x1A",
       "a"},
      {"mark only before the tail", markAt10, markAt10},
      {"first mark in the tail", twoMarks, twoMarks.substr(0, 150)},
      {"mark at the tail's first byte", firstOfTail, filler.substr(0, 72)},
      {"mark one before the tail", justBeforeTail, justBeforeTail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogRig rig;
    WriteFile(rig.dir / LogRig::kLogName, c.old);
    rig.Open(2);
    EXPECT_EQ(rig.Log(), c.kept + Lines({"", kBeginLine}));
  }
}

TEST(LogOpen, MissingFileIsCreated) {
  LogRig rig;
  rig.Open(1);
  EXPECT_TRUE(rig.log.isOpen());
  EXPECT_EQ(rig.Log(), Lines({"", kBeginLine}));
  EXPECT_EQ(rig.con.Text(), kBeginLine + "\n");
}

// A second run refused while the first writes to the log the first has
// just created: each line lands at the end of the file as it is then, so
// neither run's lines are lost to the other's.
TEST(LogOpen, TwoRunsShareALogTheFirstCreated) {
  LogRig rig;
  rig.Open(2);
  // The second channel has its own screen and end path but shares the faults object, so the same
  // name leads both channels to the same file, while closing one leaves the other's slot alone.
  ScreenConsole otherScreen(80, 25);
  EndPath otherEnd;
  LogChannel other(rig.faults, otherScreen);
  LogInit(other, otherEnd);
  LogConfigure(other, "QLET", 2, LogRig::kProgName);
  LogOpen(other, LogRig::kLogName);
  LogWrite(rig.log, "Validated A using B template", 2);
  LogWrite(other, "Another pass is running", 0);
  LogWrite(rig.log, "Validated C using B template", 2);
  LogClose(other, "");
  LogClose(rig.log, "");
  EXPECT_EQ(
      rig.Log(),
      Lines({"", kBeginLine, "", kBeginLine, "* " + kAt + " Validated A using B template",
             "! " + kAt + "Another pass is running", "* " + kAt + " Validated C using B template",
             "+ " + kAt + "End.  ", "+ " + kAt + "End.  "}));
}

TEST(LogOpen, EmptyPathMeansConsoleOnly) {
  LogRig rig;
  rig.Open(255, "");
  EXPECT_FALSE(rig.log.isOpen());
  // Level 2 is meant for the file, so without one it appears nowhere, yet it becomes the last
  // message. The level 0 line below does the opposite: it is shown and not remembered.
  LogWrite(rig.log, "Validated A using B template", 2);
  EXPECT_EQ(rig.log.lastMsg(), "Validated A using B template");
  LogWrite(rig.log, "Template B not found!", 0);
  EXPECT_EQ(rig.log.lastMsg(), "Validated A using B template");
  LogClose(rig.log, "");
  EXPECT_EQ(rig.con.Text(),
            kBeginLine + "\n! " + kAt + "Template B not found!\n+ " + kAt + "End.\n");
  EXPECT_TRUE(static_cast<bool>(rig.end.slot));  // FatalExit stays installed
  EXPECT_FALSE(FileExists(rig.dir / LogRig::kLogName));
}

TEST(LogOpen, LogThatCannotBeOpenedEndsWithCodeOne) {
  struct Case {
    const char* name;
    std::string path;
    std::string line;  // ours, naming the file and the system's reason
  };
  const Case cases[] = {
      {"missing directory", "NODIR\\Q.LOG", "Cannot create NODIR\\Q.LOG: no such directory"},
#ifdef _WIN32
      // Windows refuses a directory as it refuses any file: access denied.
      {"a directory", "LOGS", "Cannot open LOGS: access denied"},
#else
      {"a directory", "LOGS", "Cannot open LOGS: a directory"},
#endif
      {"a long path keeps its end", "NODIR\\" + std::string(60, 'x') + ".LOG",
       "Cannot create ..." + std::string(15, 'x') + ".LOG: no such directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogRig rig;
    // A file below LOGS makes LOGS itself a directory, which the second case then tries to open as
    // the log.
    WriteFile(rig.dir / "LOGS/OTHER", "");
    rig.con.Write("abc");  // the message starts at the cursor, which is not moved first
    // The open fails before the begin line is logged, so the report quotes the message LogInit
    // left, though the tag is already the configured QLET.
    uint16_t code = rig.Run([&] { rig.Open(255, c.path); });
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(rig.log.isOpen());
    EXPECT_EQ(rig.con.Text(),
              "abcError while Creating LOG-File\n"
              "! 05 Mar 14:03:09 QLET " +
                  c.line +
                  "\n"
                  "! 05 Mar 14:03:09 QLET Fatal Error: #1: Invalid function number\n"
                  "! 05 Mar 14:03:09 QLET Last LOG-message was: Initialized LOG system\n"
                  "+ 05 Mar 14:03:09 QLET End.\n"
                  "\n");
    // The shortened path gives the longest line: 14 + 22 + 19 = 55. With the prefix of 23 that
    // makes 78, the most an 80-column console shows whole.
    EXPECT_LE(c.line.size(), 55u);
    EXPECT_FALSE(FileExists(rig.dir / "NODIR"));
  }
}

TEST(LogFile, ControlBytesAreWrittenAsQuestionMarks) {
  LogRig rig;
  rig.Open(255);
  // The length is passed because the text holds a zero byte, which would otherwise end it after 11
  // bytes. In the file the bytes below 0x20 and 0x7F become question marks; 0x80 and 0xFF pass
  // unchanged.
  const std::string msg(
      "a\rb\nc\x1A"
      "d\x7F"
      "e\x01\x1F\x00"
      "f\x80\xFF",
      15);
  LogWrite(rig.log, msg, 1);
  EXPECT_EQ(rig.Log(), Lines({"", kBeginLine, "+ " + kAt + "a?b?c?d?e???f\x80\xFF"}));
  // The console shows each byte as its glyph.
  const int row = rig.con.cursorRow() - 1;
  // The prefix takes 2 + 21 = 23 columns and columns count from 1, so message byte 0 stands in
  // column 24.
  for (size_t i = 0; i < msg.size(); ++i) {
    EXPECT_EQ(rig.con.At(static_cast<int>(2 + kAt.size() + 1 + i), row).ch,
              static_cast<uint8_t>(msg[i]))
        << i;
  }
  EXPECT_EQ(rig.log.lastMsg(), msg);
}

// One failed write ends the use of the file, even when the disk would take
// the next: a log with a line missing in its middle would mislead.
TEST(LogFile, AFailedWriteIsFatalAndTheFileGetsNothingMore) {
  LogRig rig;
  // Writes: 1 the separator, 2 the begin line, 3 the validation.
  rig.faults.writeFault = [](int no) { return no == 3 ? kDiskWriteError : kOk; };
  uint16_t code = rig.Run([&] {
    rig.Open(2);
    LogWrite(rig.log, "Validated A using B template", 2);
    ADD_FAILURE() << "LogWrite returned after a failed write";
  });
  EXPECT_EQ(code, 101);
  EXPECT_EQ(rig.Log(), Lines({"", kBeginLine}));
  EXPECT_FALSE(static_cast<bool>(rig.end.slot));
}

// A log write that fails closes the file: the report of the failure and the
// end line still reach the console in full, and the run ends with the
// write's code. The cases: the disk stays full after the first failed line;
// the very first write (the separator) fails.
TEST(LogFile, AFailedWriteClosesTheFileAndTheReportReachesTheConsole) {
  struct Case {
    const char* what;
    int firstFailing;
    std::string log;
    std::string last;
  };
  // In the first case the message is stored before its write fails, so the report quotes it. In
  // the second the run ends inside Open, the LogWrite behind it is not reached, and the last
  // message is still the one from LogInit.
  const Case cases[] = {
      {"a validation line", 3, Lines({"", kBeginLine}), "Validated A using B template"},
      {"the separator", 1, "", "Initialized LOG system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogRig rig;
    int writes = 0;
    rig.faults.writeFault = [&writes, &c](int no) {
      ++writes;
      return no >= c.firstFailing ? kDiskWriteError : kOk;
    };
    uint16_t code = rig.Run([&] {
      rig.Open(2);
      LogWrite(rig.log, "Validated A using B template", 2);
    });
    EXPECT_EQ(code, 101);
    EXPECT_EQ(rig.Log(), c.log);
    // Nothing was tried on the file after the failed write.
    EXPECT_EQ(writes, c.firstFailing);
    EXPECT_FALSE(rig.log.isOpen());
    std::string shown = rig.con.Text();
    EXPECT_NE(shown.find("! " + kAt + "Fatal Error: #101: Disk write error\n! " + kAt +
                         "Last LOG-message was: " + c.last + "\n+ " + kAt + "End.\n"),
              std::string::npos)
        << shown;
  }
}

// A log that fails while the report of another failure is written: the
// report goes on on the console, and the run keeps the code it names. Lines
// logged after it (by the end path) reach the console too.
TEST(LogFile, AWriteFailingDuringTheReportLeavesTheReportWhole) {
  LogRig rig;
  rig.faults.writeFault = [](int no) { return no >= 3 ? kDiskWriteError : kOk; };
  uint16_t code = rig.Run([&] {
    rig.Open(2);
    // Level 3 is above the threshold of 2 and causes no write, so write 3, the first to fail,
    // belongs to the report itself. The code stays 2 and does not turn into 101.
    LogWrite(rig.log, "Opening to read: USERS.BAK", 3);
    EndRun(kFileNotFound);
  });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(rig.Log(), Lines({"", kBeginLine}));
  EXPECT_FALSE(rig.log.isOpen());
  EXPECT_TRUE(rig.log.reported());
  EXPECT_NE(
      rig.con.Text().find("! " + kAt + "Fatal Error: #2: File not found\n! " + kAt +
                          "Last LOG-message was: Opening to read: USERS.BAK\n+ " + kAt + "End.\n"),
      std::string::npos)
      << rig.con.Text();
  // The channel goes on for the console alone.
  LogWrite(rig.log, "after", 1);
  EXPECT_NE(rig.con.Text().find("+ " + kAt + "after\n"), std::string::npos);
}

TEST(LogClose, WithAFileTakesFatalExitOut) {
  LogRig rig;
  rig.Open(1);
  ASSERT_TRUE(static_cast<bool>(rig.end.slot));
  LogClose(rig.log, "");
  EXPECT_FALSE(rig.log.isOpen());
  EXPECT_FALSE(static_cast<bool>(rig.end.slot));
  EXPECT_EQ(rig.Log(), Lines({"", kBeginLine, "+ " + kAt + "End.  "}));
  // The closing line is remembered like other level 1 messages, here with its two trailing blanks.
  EXPECT_EQ(rig.log.lastMsg(), "End.  ");
  // Later lines reach the console only.
  LogWrite(rig.log, "after", 1);
  EXPECT_EQ(rig.Log(), Lines({"", kBeginLine, "+ " + kAt + "End.  "}));
}

TEST(LogClose, AFailedCloseIsReportedOnTheConsole) {
  LogRig rig;
  rig.faults.closeCode = kDiskWriteError;
  uint16_t code = rig.Run([&] {
    // The end line is written before the close fails, so the file has it and the report goes to
    // the console alone. "End." therefore shows three times: from LogClose, as the quoted last
    // message, and from the end path.
    rig.Open(1);
    LogClose(rig.log, "");
  });
  EXPECT_EQ(code, 101);
  EXPECT_EQ(rig.Log(), Lines({"", kBeginLine, "+ " + kAt + "End.  "}));
  EXPECT_EQ(rig.con.Text(), kBeginLine + "\n+ " + kAt + "End.\n! " + kAt +
                                "Fatal Error: #101: Disk write error\n! " + kAt +
                                "Last LOG-message was: End.\n+ " + kAt + "End.\n\n");
}

}  // namespace
}  // namespace quillet::testing
