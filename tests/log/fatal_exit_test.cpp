/*
 * Each report test lets a LogRig run a body to its end, by EndRun, a break or a C++ exception,
 * then compares the exit code, console and log file with exact text. The body opens the log
 * itself, and what it opened decides where the report goes: console alone, or file as well. The
 * rig outlives Run, so the checks read what the run left behind. The two tests at the top look up
 * the code texts directly, without a rig.
 */
#include "log/fatal_exit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "log/log.h"
#include "log/log_rig.h"
#include "platform/failure.h"
#include "platform/user_break.h"
#include "settings/ini_file.h"
#include "settings/settings.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

TEST(ExitCodeText, OnlyTheTableCodesHaveATextAndEachNamesItsCode) {
  const std::set<unsigned> withText = {1,   2,   3,   4,   5,   6,   12,  15,  16,  17,  100,
                                       101, 102, 103, 104, 105, 106, 150, 151, 152, 154, 156,
                                       157, 158, 159, 160, 161, 162, 200, 201, 202, 203, 204,
                                       205, 206, 207, 208, 209, 210, 211, 212, 213, 214};
  // The counter is wider than the codes: a uint16_t would wrap from 65535 to 0 and the loop would
  // not end. Walking the whole range catches a text added outside the set as well as one lost from
  // it.
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    std::string_view text = ExitCodeText(static_cast<uint16_t>(code));
    if (withText.count(code) == 0) {
      EXPECT_TRUE(text.empty()) << code;
      continue;
    }
    const std::string prefix = std::to_string(code) + ": ";
    EXPECT_EQ(text.substr(0, prefix.size()), prefix) << code;
    EXPECT_GT(text.size(), prefix.size()) << code;
  }
  // The texts the documentation and the tests quote.
  EXPECT_EQ(ExitCodeText(1), "1: Invalid function number");
  EXPECT_EQ(ExitCodeText(2), "2: File not found");
  EXPECT_EQ(ExitCodeText(101), "101: Disk write error");
  EXPECT_EQ(ExitCodeText(158), "158: Sector Not Found");
  EXPECT_EQ(ExitCodeText(214), "214: Collection overflow error");
}

// The tools' lines name a failure by these words: the table's text where it
// has one, else the number and a fixed reason, never a bare number.
TEST(CodeText, TheTableTextOrTheNumberWithAFixedReason) {
  struct Case {
    Code code;
    const char* want;
  };
  // 99 and 7 are not in the table, so both get the fixed reason behind their number. ExitCodeText
  // returns an empty text for the same two.
  const Case cases[] = {
      {kFileNotFound, "2: File not found"},
      {kAccessDenied, "5: File access denied"},
      {kDiskWriteError, "101: Disk write error"},
      {kUnmappedFailure, "99: system failure"},
      {7, "7: system failure"},
  };
  for (const Case& c : cases) EXPECT_EQ(CodeText(c.code), c.want) << c.code;
}

TEST(FatalExit, BeforeTheLogOpensReportsOnTheConsoleWithTheFirstTag) {
  LogRig rig;
  // No QUILLET.INI beside the program: the settings read fails with 2.
  rig.env.programPath = rig.dir / "quillet";
  uint16_t code = rig.Run([&] {
    // LogInit runs without the LogConfigure and LogOpen that rig.Open would add, so the lines
    // still carry the tag *ZEM instead of QLET and no file takes the report.
    LogInit(rig.log, rig.end);
    IniFile ini(rig.faults);
    ReadSettings(rig.faults, ini);
  });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(rig.con.Text(),
            "! 05 Mar 14:03:09 *ZEM Fatal Error: #2: File not found\n"
            "! 05 Mar 14:03:09 *ZEM Last LOG-message was: Initialized LOG system\n"
            "+ 05 Mar 14:03:09 *ZEM End.\n"
            "\n");
  EXPECT_EQ(rig.con.RowText(3), "+ 05 Mar 14:03:09 *ZEM End.");
  EXPECT_EQ(rig.con.At(28, 3).ch, ' ');
  EXPECT_TRUE(rig.log.reported());
  EXPECT_FALSE(FileExists(rig.dir / LogRig::kLogName));
}

TEST(FatalExit, AfterTheLogOpensReportsInTheFileAndOnTheConsole) {
  LogRig rig;
  uint16_t code = rig.Run([&] {
    rig.Open(2);
    // Level 4 is above the threshold of 2 and reaches neither file nor console. It is still
    // remembered as the last message, which is how the report can quote it.
    LogWrite(rig.log, "Opening to read: USERS.BAK", 4);
    EndRun(5);
  });
  EXPECT_EQ(code, 5);
  EXPECT_EQ(rig.Log(), "\r\n" + kBeginLine + "\r\n" + "! " + kAt +
                           "Fatal Error: #5: File access denied\r\n" + "! " + kAt +
                           "Last LOG-message was: Opening to read: USERS.BAK\r\n" + "+ " + kAt +
                           "End.  \r\n");
  EXPECT_EQ(rig.con.Text(), kBeginLine + "\n! " + kAt + "Fatal Error: #5: File access denied\n! " +
                                kAt + "Last LOG-message was: Opening to read: USERS.BAK\n+ " + kAt +
                                "End.\n\n");
  EXPECT_FALSE(rig.log.isOpen());
  EXPECT_FALSE(static_cast<bool>(rig.end.slot));
}

// The report is kept for whoever explains the run's end: its lines as
// shown, the message it quotes, and the error line shown just before it,
// only where no other line came between (a user's row, a milestone).
TEST(FatalExit, KeepsItsReportAndTheErrorLineRightBeforeIt) {
  struct Case {
    const char* name;
    std::function<void(LogRig&)> before;
    std::string lineBefore;
  };
  const Case cases[] = {
      {"an error line right before",
       [](LogRig& r) { LogWrite(r.log, "Cannot create Q.LOG: access denied", kLogError); },
       "Cannot create Q.LOG: access denied"},
      {"a row of the pass between",
       [](LogRig& r) {
         LogWrite(r.log, "Template NEWUSR not found!", kLogError);
         r.con.Write("#     2: Ann Baker - SUPPORTER template");
         r.con.LineEnd();
       },
       ""},
      {"a row begun but not ended between",
       [](LogRig& r) {
         LogWrite(r.log, "Template NEWUSR not found!", kLogError);
         // Without LineEnd the row is unfinished and does not count as a line between, so the
         // error line is kept. The case above ends the same kind of row and loses it.
         r.con.Write("#     2: Ann Baker");
       },
       "Template NEWUSR not found!"},
      {"a milestone between",
       [](LogRig& r) {
         LogWrite(r.log, "Template NEWUSR not found!", kLogError);
         // A milestone also replaces the last message, so only this case quotes something other
         // than the file-open line. An error line leaves the last message alone.
         LogWrite(r.log, "Running Validator", kLogMilestone);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogRig rig;
    uint16_t code = rig.Run([&] {
      rig.Open(2);
      LogWrite(rig.log, "Opening to read: USERS.BAK", kLogFileOpen);
      c.before(rig);
      EndRun(5);
    });
    EXPECT_EQ(code, 5);
    const FailureReport& r = rig.log.failureReport();
    EXPECT_EQ(r.lineBefore, c.lineBefore);
    EXPECT_EQ(r.lastMsg, c.name == std::string("a milestone between")
                             ? "Running Validator"
                             : "Opening to read: USERS.BAK");
    std::vector<std::string> shown;
    // A kept error line leads the shown lines; otherwise they start at the fatal error. The
    // closing end line is not among them.
    if (!c.lineBefore.empty()) shown.push_back("! " + kAt + c.lineBefore);
    shown.push_back("! " + kAt + "Fatal Error: #5: File access denied");
    shown.push_back("! " + kAt + "Last LOG-message was: " + r.lastMsg);
    EXPECT_EQ(r.shown, shown);
  }
}

TEST(FatalExit, ThresholdZeroKeepsTheReportButNotTheEndLine) {
  LogRig rig;
  uint16_t code = rig.Run([&] {
    // The begin and end lines are level 1, so threshold 0 keeps both out of the file while the
    // level 0 report lines pass. The separator is written regardless, and the begin message is
    // still quoted as the last one.
    rig.Open(0);
    EndRun(101);
  });
  EXPECT_EQ(code, 101);
  EXPECT_EQ(rig.Log(), "\r\n! " + kAt + "Fatal Error: #101: Disk write error\r\n! " + kAt +
                           "Last LOG-message was: Begin, Quillet v1.00\r\n");
}

TEST(FatalExit, CodesWithoutTextLeaveTheLineBare) {
  for (uint16_t c : {uint16_t{7}, uint16_t{153}}) {
    SCOPED_TRACE(c);
    LogRig rig;
    uint16_t code = rig.Run([&] {
      // The empty path leaves the log on the console alone. The begin line takes row 1, so the
      // report starts on row 2 and, without a table text, stops at the # with no number.
      rig.Open(255, "");
      EndRun(c);
    });
    EXPECT_EQ(code, c);
    EXPECT_EQ(rig.con.RowText(2), "! " + kAt + "Fatal Error: #");
  }
}

// A failure of the system that the DOS table has no number for is named by
// the system's own reason, in a line of ours before the report.
TEST(FatalExit, AnUnmappedFailureNamesTheSystemsReason) {
  struct Case {
    const char* what;
    bool mapped;
    std::string line;
  };
  // ELOOP: a reason of ours, the same whatever the C library's texts.
  for (const Case& c : {Case{"a reason kept", true, "The system's reason: a link"},
                        Case{"none kept", false, "The system's reason: none given"}}) {
    SCOPED_TRACE(c.what);
    LogRig rig;
    uint16_t code = rig.Run([&] {
      rig.Open(255, "");
      // Clearing first keeps a reason stored by the earlier case out of the one that expects none.
      // CodeFromErrno is then called just to store its reason; the code it returns is dropped.
      SetLastFailureReason("");
      if (c.mapped) (void)CodeFromErrno(ELOOP, FileOp::kOther);
      FailIf(kUnmappedFailure);
    });
    EXPECT_EQ(code, 99);
    EXPECT_EQ(rig.con.RowText(2), "! " + kAt + c.line);
    EXPECT_EQ(rig.con.RowText(3), "! " + kAt + "Fatal Error: #");
  }
}

TEST(FatalExit, AUserBreakEndsWith255AtTheNextConsoleOperation) {
  LogRig rig;
  uint16_t code = rig.Run([&] {
    rig.Open(2);
    // The request only leaves a break pending. The next level 1 line goes to the console, which
    // takes the break and ends the run. The milestone is missing from the log because the console
    // comes before the file.
    RequestBreak();
    LogWrite(rig.log, "Running Validator", 1);
    ADD_FAILURE() << "the break was not taken";
  });
  EXPECT_EQ(code, 255);
  // LastMsg took the message before the console stopped the line.
  EXPECT_EQ(rig.Log(), "\r\n" + kBeginLine + "\r\n! " + kAt + "Fatal Error: #\r\n! " + kAt +
                           "Last LOG-message was: Running Validator\r\n+ " + kAt + "End.  \r\n");
}

// Breaks that come once the report has begun (a second Ctrl-C right after
// the first, a burst of SIGTERMs) are ignored: the report's lines, the
// undo's and the end line are all written, and the code stays the first.
TEST(FatalExit, BreaksDuringTheReportAreIgnored) {
  struct Case {
    const char* name;
    uint16_t code;  // how the run ends
  };
  const Case cases[] = {{"a user break", 255}, {"a full disk", 101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogRig rig;
    int undone = 0;
    rig.end.undo = [&] {
      // The undo runs after the two report lines and before the end line. If breaks were still
      // taken here, the next console write would stop and the rest of the lines would be missing.
      RequestBreak();
      LogWrite(rig.log, "Undone: USERS.BAK is USERS.BBS again", 0);
      RequestBreak();
      LogWrite(rig.log, "Undone: USERSPB.BAK is USERSPB.BBS again", 0);
      RequestBreak();
      ++undone;
    };
    uint16_t code = rig.Run([&] {
      rig.Open(2);
      if (c.code != 255) {
        LogWrite(rig.log, "Running Validator", 1);
        // This break is still pending when EndRun starts, so the code stays 101 only if the
        // report's own console writes ignore it.
        RequestBreak();
        EndRun(c.code);
      }
      RequestBreak();
      // The first break leaves LogWrite as a RunEnd. Catching it allows a second request before
      // the report begins, and the rethrow hands the same end on to Run.
      try {
        LogWrite(rig.log, "Running Validator", 1);
      } catch (const RunEnd&) {
        RequestBreak();  // the second Ctrl-C
        throw;
      }
      ADD_FAILURE() << "the break was not taken";
    });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(undone, 1);
    // A break stops the milestone's line before the console shows it.
    std::string shown = c.code == 255 ? "" : "+ " + kAt + "Running Validator";
    std::string report[] = {
        "! " + kAt + "Fatal Error: #" + std::string(ExitCodeText(c.code)),
        "! " + kAt + "Last LOG-message was: Running Validator",
        "! " + kAt + "Undone: USERS.BAK is USERS.BBS again",
        "! " + kAt + "Undone: USERSPB.BAK is USERSPB.BBS again",
    };
    // File and screen are built from the same lines. They differ in the line ending, in the
    // separator only the file has, and in the end line, whose two trailing blanks do not show in
    // the screen text.
    std::string log = "\r\n" + kBeginLine + "\r\n" + (shown.empty() ? "" : shown + "\r\n");
    std::string screen = kBeginLine + "\n" + (shown.empty() ? "" : shown + "\n");
    for (const std::string& line : report) {
      log += line + "\r\n";
      screen += line + "\n";
    }
    EXPECT_EQ(rig.Log(), log + "+ " + kAt + "End.  \r\n");
    EXPECT_EQ(rig.con.Text(), screen + "+ " + kAt + "End.\n\n");
    EXPECT_TRUE(rig.log.reported());
  }
}

TEST(FatalExit, CodeZeroDoesNothing) {
  LogRig rig;
  // The body returns without EndRun or LogClose, so Run gives 0 and adds nothing, not even an end
  // line.
  uint16_t code = rig.Run([&] { rig.Open(2); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(rig.con.Text(), kBeginLine + "\n");
  EXPECT_EQ(rig.Log(), "\r\n" + kBeginLine + "\r\n");
  EXPECT_FALSE(rig.log.reported());
}

TEST(FatalExit, ARangeFaultOfTheProgramIsReportedAs201) {
  LogRig rig;
  uint16_t code = rig.Run([&] {
    // Reading index 10 of a five-character string throws std::out_of_range, which the end path
    // turns into 201.
    rig.Open(2, "");
    (void)std::string("short").at(10);
  });
  EXPECT_EQ(code, 201);
  EXPECT_EQ(rig.con.RowText(2), "! " + kAt + "Fatal Error: #201: Range check error");
}

TEST(FatalExit, OutOfMemoryIsReportedAs203) {
  LogRig rig;
  uint16_t code = rig.Run([&] {
    rig.Open(2, "");
    // Thrown directly, so the mapping to 203 is tested without using up memory.
    throw std::bad_alloc();
  });
  EXPECT_EQ(code, 203);
  EXPECT_EQ(rig.con.RowText(2), "! " + kAt + "Fatal Error: #203: Heap overflow error");
}

}  // namespace
}  // namespace quillet::testing
