/*
 * Runs mostly whole validation passes through RunProgram over a small board on disk, and compares
 * the user files, backups, log and screen with what must come out. The PassTest fixture writes
 * fresh templates, users, extended records and settings for each test, and a test then replaces
 * the files it is about before the run. Expected records are copies of the input with only the
 * changed fields written over by Apply, so a stray change to another byte shows as well. A user
 * and its extended record belong together by position, so tests that pick users pick extended
 * records by the same indexes unless the mismatch is the point.
 */
#include "validate/pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "support/journal_effect.h"

namespace quillet::testing {
namespace {

// Names the first differing byte, so a failure says which field moved.
template <typename Record>
std::string FirstDifference(const Record& got, const Record& want) {
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      return "byte " + std::to_string(i) + ": " + std::to_string(got[i]) + " instead of " +
             std::to_string(want[i]);
    }
  }
  // An empty text means equal. Callers compare with "" rather than test a bool, so that the
  // differing byte is printed when the check fails.
  return "";
}

// What validation must leave in the fields it changes, as plain values; the
// fixture below gives every template and user the numbers these come from.
struct Validated {
  // Index into the fixture's users, used by Expected to pick the record. Apply ignores it, so a
  // test that places the user elsewhere passes its own records.
  size_t user;
  const char* comment;
  uint16_t level;
  const char* expiry;
  uint32_t credit;
  uint16_t word162, word137, word139, word135;
  uint32_t long164, long168;
};

// Writes final values over a copy of the input record and adds nothing up: credit and the words
// must already hold the sum of the old value and the template's.
void Apply(const Validated& v, UserRecord& u, ExtUserRecord& x) {
  user::SetComment(u, v.comment);
  user::SetLevel(u, v.level);
  user::SetExpiryDate(u, v.expiry);
  user::SetCredit(u, v.credit);
  ext::SetWord162(x, v.word162);
  ext::SetWord137(x, v.word137);
  ext::SetWord139(x, v.word139);
  ext::SetWord135(x, v.word135);
  ext::SetLong164(x, v.long164);
  ext::SetLong168(x, v.long168);
}

// [VALPATH] comes last so that the lines in valpath fall into it; each of them must bring its own
// line end. The log goes into the tree's root, where LogOf reads it, and so stays out of the user
// directory.
std::string Settings(const BbsTree& tree, int loglevel, const std::string& valpath) {
  return "[GENERAL]\r\nLOGLEVEL = " + std::to_string(loglevel) +
         "\r\n[PATHS]\r\nLOGPATH = " + tree.root() + "/Q.LOG\r\n[VALPATH]\r\n" + valpath;
}

std::vector<std::string> LogOf(const BbsTree& tree) {
  return LogMessages(ReadFile(tree.root() + "/Q.LOG"));
}

// The screen rows from the one that starts the pass on, without the clock.
std::vector<std::string> PassRows(const std::string& screen) {
  // Starts behind the line end of the "Running Validator" row. A screen that ends with a line end
  // gives one last empty row, since the loop still runs when pos + 1 equals the size; the expected
  // rows therefore close with "". If the pass never started, the result is empty.
  std::vector<std::string> rows;
  size_t pos = screen.find("Running Validator");
  if (pos == std::string::npos) return rows;
  pos = screen.find('\n', pos);
  while (pos != std::string::npos && pos + 1 <= screen.size()) {
    size_t end = screen.find('\n', pos + 1);
    std::string row = screen.substr(pos + 1, end == std::string::npos ? end : end - pos - 1);
    // "! 05 Mar 14:03:09 QLET " in front of an echoed line.
    if (row.size() > 23 && (row[0] == '!' || row[0] == '+'))
      row = row.substr(0, 2) + row.substr(23);
    rows.push_back(row);
    pos = end;
  }
  return rows;
}

// Six is the least width, not a limit: 1 gets five blanks, 123456 gets none, and 1234567 widens
// the text instead of losing a digit. The last case is the largest 32-bit number, which must not
// come out negative.
TEST(ProgressText, RightAlignsTheRunningNumberInSix) {
  struct Case {
    uint32_t n;
    const char* want;
  } cases[] = {
      {1, "#     1: Ann"},
      {5, "#     5: Ann"},
      {12345, "# 12345: Ann"},
      {123456, "#123456: Ann"},
      {999999, "#999999: Ann"},
      {1234567, "#1234567: Ann"},
      {4294967295u, "#4294967295: Ann"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressText(c.n, "Ann"), c.want);
}

// A board with every kind of user.
class PassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters twice. The numbers set below grow with the index, so the result shows
    // which template was used, and of the two that differ only in case the earlier one must win:
    // level 14 asks for DUP and gets the comment "first".
    templates = {
        MakeTemplate({"NewUser", 20, 30, "Welcome"}, 1),
        MakeTemplate({"ZeroLevel", 5, 30}, 2),
        MakeTemplate({"Top", 66, 365}, 3),
        MakeTemplate({"NoDays", 70, 0}, 4),
        MakeTemplate({"Dup", 41, 30, "first"}, 5),
        MakeTemplate({"DUP", 42, 30, "second"}, 6),
    };
    // Template i adds 1000 * i + 500 credit, 1000 * i + 155 to word 162,
    // 10 * i + 7 and 10 * i + 9 to words 137 and 139, and sets word 135
    // to 63 + i and the long at 168 to 0x28200001 + i.
    for (size_t i = 0; i < templates.size(); ++i) {
      // Every template gets its own numbers, so a value taken from the wrong template cannot match
      // by chance. For template 4 the credit to add is 4500 and word 157 is 47.
      TemplateRecord& t = templates[i];
      uint16_t n = static_cast<uint16_t>(i);
      tmpl::SetU16(t, tmpl::kCreditAdd, static_cast<uint16_t>(1000 * n + 500));
      tmpl::SetU16(t, tmpl::kWord155, static_cast<uint16_t>(1000 * n + 155));
      tmpl::SetU16(t, tmpl::kWord157, static_cast<uint16_t>(10 * n + 7));
      tmpl::SetU16(t, tmpl::kWord159, static_cast<uint16_t>(10 * n + 9));
      tmpl::SetByte(t, tmpl::kByte163, static_cast<uint8_t>(63 + n));
      tmpl::SetU32(t, tmpl::kLong282, 0x28200001u + n);
    }
    // A user waits when the expiry date is exactly "00-00-00" and the comment does not begin with
    // a tilde. A blank before the tilde is enough to make the user eligible, as the last entry
    // shows. The levels then choose among the [VALPATH] lines written below: 7 has no line, 11
    // names a template that does not exist, 12 names one in the wrong case, and 13 leads to a
    // template with no days.
    UserSpec specs[] = {
        {"Eligible Ann", 10},
        {"Tilde Tom", 10, "00-00-00", "~on hold"},
        {"Done Dora", 20, "01-01-97"},
        {"Short Marker", 10, "00-00-0"},
        {"Slashes", 10, "00/00/00"},
        {"Zero Level", 0},
        {"Top Level", 65535},
        {"No Entry", 7},
        {"Missing Template", 11},
        {"Lower Case", 12},
        {"Zero Days", 13},
        {std::string(70, 'L'), 7},
        {"Dup", 14},
        {"Space Tilde", 10, "00-00-00", " ~late"},
    };
    for (size_t i = 0; i < std::size(specs); ++i) {
      // Credit and both words depend on the index, so records that were swapped or read from the
      // wrong place are noticed. User 12 starts with credit 1012 and words 312 and 412.
      specs[i].credit = static_cast<uint32_t>(1000 + i);
      users.push_back(MakeUser(specs[i], static_cast<uint32_t>(100 + i)));
      exts.push_back(MakeExt(static_cast<uint32_t>(100 + i)));
      ext::SetWord137(exts.back(), static_cast<uint16_t>(300 + i));
      ext::SetWord139(exts.back(), static_cast<uint16_t>(400 + i));
    }
    // A marker whose length byte says 9: the field holds "00-00-00" and one more.
    UserRecord longer = MakeUser({"Long Marker", 10}, 99);
    // The date field begins with its length byte. With 9 in it the text is one character longer
    // than the marker, so this user must not count as waiting although the first eight characters
    // match.
    longer[user::kExpiryDate] = 9;
    users.push_back(longer);
    exts.push_back(MakeExt(99));

    tree.WriteTemplates(templates);
    tree.WriteUsers(users);
    tree.WriteExts(exts);
    tree.WriteIni(Settings(tree, 4,
                           "10 = NEWUSER\r\n0 = ZEROLEVEL\r\n65535 = TOP\r\n11 = GHOST\r\n"
                           "12 = newuser\r\n13 = NODAYS\r\n14 = DUP\r\n"));
  }

  // What one pass over the board must give: the users validated, and the
  // fields each must hold; every other byte stays as it was.
  void Expected(std::vector<UserRecord>& u, std::vector<ExtUserRecord>& x) const {
    // Starting from full copies makes untouched records part of the check: users who are skipped,
    // or who wait in vain, must come out byte for byte as they went in.
    u = users;
    x = exts;
    // credit = 1000 + index + CreditAdd; word137 = 300 + index + Word157;
    // word139 = 400 + index + Word159 (see SetUp).
    const Validated want[] = {
        {0, "Welcome", 20, "04-04-96", 1500, 155, 307, 409, 63, 0, 0x28200001},
        {5, "Validated", 5, "04-04-96", 2505, 1155, 322, 424, 64, 0, 0x28200002},
        {6, "Validated", 66, "03-05-97", 3506, 2155, 333, 435, 65, 0, 0x28200003},
        {12, "first", 41, "04-04-96", 5512, 4155, 359, 461, 67, 0, 0x28200005},
        {13, "Welcome", 20, "04-04-96", 1513, 155, 320, 422, 63, 0, 0x28200001},
    };
    // User 12 with template 4, for example: credit 1012 + 4500 = 5512, word 137 is 312 + 47 = 359,
    // word 139 is 412 + 49 = 461, and word 135 is 63 + 4 = 67. The dates count from 5 March 1996:
    // 30 days give 04-04-96 and 365 days give 03-05-97.
    for (const Validated& v : want) Apply(v, u[v.user], x[v.user]);
  }

  // The user files under the names given.
  void ExpectOnePass(const std::string& usersName = "USERS.BBS",
                     const std::string& extName = "USERSPB.BBS") const {
    std::vector<UserRecord> wantU;
    std::vector<ExtUserRecord> wantX;
    Expected(wantU, wantX);
    auto gotU = Records<UserRecord>(tree.ReadUserFile(usersName));
    auto gotX = Records<ExtUserRecord>(tree.ReadUserFile(extName));
    // The loop below indexes all four lists with one counter, so the counts must agree first. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(gotU.size(), wantU.size());
    ASSERT_EQ(gotX.size(), wantX.size());
    for (size_t i = 0; i < gotU.size(); ++i) {
      EXPECT_EQ(FirstDifference(gotU[i], wantU[i]), "") << "user " << i;
      EXPECT_EQ(FirstDifference(gotX[i], wantX[i]), "") << "extended record " << i;
    }
  }

  BbsTree tree;
  // Must stay below tree: members are set up in the order of their declaration, and this one is
  // made from tree.
  std::unique_ptr<TestEnv> env = tree.MakeEnv();
  std::vector<TemplateRecord> templates;
  std::vector<UserRecord> users;
  std::vector<ExtUserRecord> exts;
};

TEST_F(PassTest, ValidatesEveryWaitingUserAndCopiesTheRest) {
  RunResult r = RunProgram(*env, {"V"});
  ASSERT_EQ(r.code, 0) << r.screen;
  ExpectOnePass();
  // The backups hold the files as they stood; no marker stays behind.
  EXPECT_EQ(tree.ReadUserFile("USERS.BAK"), Bytes(users));
  EXPECT_EQ(tree.ReadUserFile("USERSPB.BAK"), Bytes(exts));
  EXPECT_FALSE(FileExists(tree.UserFile("QUILLET.RUN")));

  // The settings file is opened once for each of the ten waiting users, in file order. Levels
  // without an entry and the template without days leave nothing but that opening line, which is
  // why several of them stand together. GHOST and newuser add a complaint; newuser fails although
  // NEWUSER finds the template called NewUser, since the name from the settings keeps its case.
  EXPECT_EQ(LogOf(tree), (std::vector<std::string>{
                             "+ Begin, Quillet v1.00",
                             "+ Running Validator",
                             "# Opening to read: USERS.BAK",
                             "# Opening to write: USERS.BBS",
                             "# Opening to read: USERSPB.BAK",
                             "# Opening to write: USERSPB.BBS",
                             "# Opening to read: QUILLET.INI",
                             "* Validated Eligible Ann using NEWUSER template",
                             "# Opening to read: QUILLET.INI",
                             "* Validated Zero Level using ZEROLEVEL template",
                             "# Opening to read: QUILLET.INI",
                             "* Validated Top Level using TOP template",
                             "# Opening to read: QUILLET.INI",
                             "# Opening to read: QUILLET.INI",
                             "! Template GHOST not found!",
                             "# Opening to read: QUILLET.INI",
                             "! Template newuser not found!",
                             "# Opening to read: QUILLET.INI",
                             "# Opening to read: QUILLET.INI",
                             "# Opening to read: QUILLET.INI",
                             "* Validated Dup using DUP template",
                             "# Opening to read: QUILLET.INI",
                             "* Validated Space Tilde using NEWUSER template",
                             // Ann, Zero, Top, Dup, Space validated; GHOST, newuser and
                             // the levels without an entry or days left waiting.
                             "+ Validated 5 of 10 waiting users",
                             "+ End.  ",
                         }));

  // The running number is the place in the file counted from 1, so user 5 of the fixture shows as
  // 6. Users who were not validated keep no row, and of the log lines only those marked ! or + are
  // on the screen at this log level.
  EXPECT_EQ(PassRows(r.screen), (std::vector<std::string>{
                                    "#     1: Eligible Ann - NEWUSER template (10 \xC4\xC4> 20)",
                                    "#     6: Zero Level - ZEROLEVEL template (0 \xC4\xC4> 5)",
                                    "#     7: Top Level - TOP template (65535 \xC4\xC4> 66)",
                                    "! Template GHOST not found!",
                                    "! Template newuser not found!",
                                    "#    13: Dup - DUP template (14 \xC4\xC4> 41)",
                                    "#    14: Space Tilde - NEWUSER template (10 \xC4\xC4> 20)",
                                    "+ Validated 5 of 10 waiting users",
                                    "+ End.",
                                    "",
                                }));
}

// Each argument runs one pass, in either case of the letter. Validated users now carry a real
// expiry date and no longer wait, while the others fail for the same reasons as before. The result
// of a single pass must therefore still hold; a second validation would add the credit twice.
TEST_F(PassTest, SecondPassOfARunOnlyCopies) {
  RunResult r = RunProgram(*env, {"V", "v"});
  ASSERT_EQ(r.code, 0) << r.screen;
  ExpectOnePass();
  // The first pass's output is the second pass's backup.
  EXPECT_EQ(tree.ReadUserFile("USERS.BAK"), tree.ReadUserFile("USERS.BBS"));
  EXPECT_EQ(tree.ReadUserFile("USERSPB.BAK"), tree.ReadUserFile("USERSPB.BBS"));
  std::vector<std::string> log = LogOf(tree);
  // Shows that two passes really ran, since the files alone would look the same after one.
  EXPECT_EQ(std::count(log.begin(), log.end(), "# Opening to write: USERSPB.BBS"), 2);
  EXPECT_EQ(WithMark(log, '*').size(), 5u);  // all in the first pass
}

TEST_F(PassTest, TracesAtLevelSix) {
  // One eligible user keeps the trace short enough to compare in full.
  tree.WriteUsers({users[0]});
  tree.WriteExts({exts[0]});
  tree.WriteIni(Settings(tree, 6, "10 = NEWUSER\r\n"));
  ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
  std::vector<std::string> pass;
  for (const std::string& line : LogOf(tree)) {
    // Drops the lines of the program's start and end. "Procedure ValInit" does not contain
    // "Procedure Init", so the trace of the pass itself stays in.
    if (line.find("Main Program") == std::string::npos &&
        line.find("Procedure Init") == std::string::npos && line[0] != '+') {
      pass.push_back(line);
    }
  }
  EXPECT_EQ(pass, (std::vector<std::string>{
                      "  QUILLET - \"Procedure ValInit;\"",
                      "# Opening to read: USERS.BAK",
                      "# Opening to write: USERS.BBS",
                      "# Opening to read: USERSPB.BAK",
                      "# Opening to write: USERSPB.BBS",
                      "  QUILLET - \"Procedure CheckUserBase;\"",
                      "  QUILLET - \"Function NewLevel(OldLevel: String): String;\"",
                      "# Opening to read: QUILLET.INI",
                      "  QUILLET - \"Procedure Validate(VALdesc: String);\"",
                      "* Validated Eligible Ann using NEWUSER template",
                  }));
}

TEST_F(PassTest, MissingTemplateFileIsFatalAtTheFirstSearch) {
  std::remove((tree.systemDir() + "/TEMPLATE.PB").c_str());
  // Users 1 to 4 need no search; user 0 does.
  tree.WriteUsers({users[1], users[2], users[0], users[3]});
  // The eligible user stands third, so two users have already been dealt with when the template
  // file is needed, and the pass has work to undo.
  tree.WriteExts({exts[1], exts[2], exts[0], exts[3]});
  RunResult r = RunProgram(*env, {"V"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.screen.find("Fatal Error: #2: File not found"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("Last LOG-message was: Opening to read: QUILLET.INI"), std::string::npos);
  // The failed pass is undone: the user files are as they were, and none
  // of the pass's own files is left.
  EXPECT_EQ(tree.ReadUserFile("USERS.BBS"),
            Bytes(std::vector<UserRecord>{users[1], users[2], users[0], users[3]}));
  EXPECT_EQ(tree.ReadUserFile("USERSPB.BBS"),
            Bytes(std::vector<ExtUserRecord>{exts[1], exts[2], exts[0], exts[3]}));
  // The fixture writes no backups, so being as before also means that neither .BAK file exists
  // after the undoing.
  for (const char* name : {"USERS.BAK", "USERSPB.BAK", "USERS.QNW", "USERSPB.QNW", "USERS.QBK",
                           "USERSPB.QBK", "QUILLET.RUN"}) {
    EXPECT_FALSE(FileExists(tree.UserFile(name))) << name;
  }
  EXPECT_NE(r.screen.find("Undone: USERS.BBS and USERSPB.BBS are as they were"), std::string::npos)
      << r.screen;

  // Without a user who reaches a search the file is never needed.
  tree.WriteUsers({users[1], users[2]});
  // TEMPLATE.PB is still missing here. The extended file still has its four records from above,
  // which is no obstacle for two users.
  EXPECT_EQ(RunProgram(*env, {"V"}).code, 0);
}

TEST_F(PassTest, EmptyUserFile) {
  tree.WriteUsers({});
  RunResult r = RunProgram(*env, {"V"});
  ASSERT_EQ(r.code, 0);
  // With no users the new file is empty but still exists, and the pass ends normally.
  EXPECT_EQ(tree.ReadUserFile("USERS.BBS"), "");
  // The extended records belong to no user, and are kept.
  EXPECT_TRUE(tree.ReadUserFile("USERSPB.BBS") == Bytes(exts));
  EXPECT_EQ(r.screen.find("#     1"), std::string::npos);
}

// The file is cut to three users and five extended records. The two records without a user are
// carried over unchanged behind the others, and one line gives their size: 2 * 711 = 1422 bytes.
TEST_F(PassTest, ExtendedFileLongerThanTheUserFile) {
  tree.WriteUsers({users[0], users[1], users[2]});
  std::vector<ExtUserRecord> five(exts.begin(), exts.begin() + 5);
  tree.WriteExts(five);
  ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
  auto gotX = Records<ExtUserRecord>(tree.ReadUserFile("USERSPB.BBS"));
  ASSERT_EQ(gotX.size(), 5u);
  EXPECT_EQ(Records<UserRecord>(tree.ReadUserFile("USERS.BBS")).size(), 3u);
  EXPECT_TRUE(gotX[1] == exts[1] && gotX[2] == exts[2]);
  EXPECT_TRUE(gotX[3] == exts[3] && gotX[4] == exts[4]);
  EXPECT_EQ(tree.ReadUserFile("USERSPB.BAK"), Bytes(five));
  EXPECT_EQ(WithMark(LogOf(tree), '!'),
            std::vector<std::string>{"USERSPB.BAK: 1422 bytes past the last user, kept"});
}

// Only the first of three users has an extended record. The second is not eligible and still gets
// a record of zeros, so that both files end with the same number of records.
TEST_F(PassTest, UsersWithoutAnExtendedRecordGetAnEmptyOne) {
  tree.WriteUsers({users[0], users[1], users[13]});
  tree.WriteExts({exts[0]});
  RunResult r = RunProgram(*env, {"V"});
  ASSERT_EQ(r.code, 0);
  auto gotX = Records<ExtUserRecord>(tree.ReadUserFile("USERSPB.BBS"));
  ASSERT_EQ(gotX.size(), 3u);
  ExtUserRecord zero{};
  EXPECT_TRUE(gotX[1] == zero);
  // Validated like any other, on an empty record.
  UserRecord wantU = users[13];
  // The template's words are added to zeros: 0 + 7 and 0 + 9. The credit lives in the user record
  // and is not affected: 1013 + 500 = 1513.
  ExtUserRecord wantX = zero;
  // Words 137 and 139 start from 0.
  Apply({13, "Welcome", 20, "04-04-96", 1513, 155, 7, 9, 63, 0, 0x28200001}, wantU, wantX);
  EXPECT_EQ(FirstDifference(gotX[2], wantX), "");
  EXPECT_EQ(FirstDifference(Records<UserRecord>(tree.ReadUserFile("USERS.BBS"))[2], wantU), "");
  // No message about it.
  EXPECT_TRUE(WithMark(LogOf(tree), '!').empty());
}

// The 100 bytes behind the second user are too few for a record. They are copied as they are, get
// no running number and no extended record, and do not keep the users before them from being
// validated.
TEST_F(PassTest, PartRecordAtTheEndOfTheUserFileIsCopied) {
  std::string part(100, '\x7E');
  tree.WriteUserFile("USERS.BBS", Bytes(std::vector<UserRecord>{users[1], users[0]}) + part);
  tree.WriteExts({exts[1], exts[0]});
  RunResult r = RunProgram(*env, {"V"});
  ASSERT_EQ(r.code, 0);
  std::vector<UserRecord> wantU = {users[1], users[0]};
  std::vector<ExtUserRecord> wantX = {exts[1], exts[0]};
  Apply({0, "Welcome", 20, "04-04-96", 1500, 155, 307, 409, 63, 0, 0x28200001}, wantU[1], wantX[1]);
  EXPECT_EQ(tree.ReadUserFile("USERS.BBS"), Bytes(wantU) + part);
  EXPECT_EQ(tree.ReadUserFile("USERSPB.BBS"), Bytes(wantX));
  std::vector<std::string> log = LogOf(tree);
  ASSERT_GE(log.size(), 2u);
  ASSERT_GE(log.size(), 3u);
  // Third from the end, because the count of validated users and the closing line follow it. The
  // line names USERS.BAK, the file the pass reads from.
  EXPECT_EQ(log[log.size() - 3], "! USERS.BAK: part record of 100 bytes, copied unchanged");
  EXPECT_EQ(r.screen.find("#     3"), std::string::npos);
}

TEST_F(PassTest, PartExtendedRecordIsPaddedWithZeros) {
  // Both lists start with user 1, so the 50 bytes left of a record fall to the eligible user. The
  // third user has no extended record at all and gets zeros without a message.
  tree.WriteUsers({users[1], users[0], users[2]});
  ExtUserRecord partial = exts[0];
  tree.WriteUserFile("USERSPB.BBS",
                     Bytes(std::vector<ExtUserRecord>{exts[1]}) +
                         std::string(reinterpret_cast<const char*>(partial.data()), 50));
  ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
  ExtUserRecord padded{};
  std::copy(partial.begin(), partial.begin() + 50, padded.begin());
  UserRecord wantU = users[0];
  // Words 137 and 139 lie in the zeros.
  Apply({0, "Welcome", 20, "04-04-96", 1500, 155, 7, 9, 63, 0, 0x28200001}, wantU, padded);
  auto gotX = Records<ExtUserRecord>(tree.ReadUserFile("USERSPB.BBS"));
  ASSERT_EQ(gotX.size(), 3u);
  EXPECT_EQ(FirstDifference(gotX[1], padded), "");
  EXPECT_TRUE(gotX[2] == ExtUserRecord{});
  // The line follows that user's validation.
  std::vector<std::string> log = LogOf(tree);
  auto it = std::find(log.begin(), log.end(), "* Validated Eligible Ann using NEWUSER template");
  // Both checks must stop the test, because the line after the match is read next and has to
  // exist.
  ASSERT_NE(it, log.end());
  ASSERT_NE(it + 1, log.end());
  EXPECT_EQ(*(it + 1), "! USERSPB.BAK: part record of 50 bytes, zero-padded");
}

// Unlike a part record that belongs to a user, one behind the last user is not padded: the file
// must come out with the same bytes and the same length. The message counts bytes, since the rest
// need not be whole records.
TEST_F(PassTest, PartExtendedRecordBeyondTheLastUserIsKept) {
  tree.WriteUsers({users[1]});
  std::string bytes = Bytes(std::vector<ExtUserRecord>{exts[1]}) + std::string(50, 'x');
  tree.WriteUserFile("USERSPB.BBS", bytes);
  ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
  EXPECT_EQ(tree.ReadUserFile("USERSPB.BBS"), bytes);
  EXPECT_EQ(tree.ReadUserFile("USERSPB.BAK"), bytes);
  EXPECT_EQ(WithMark(LogOf(tree), '!'),
            std::vector<std::string>{"USERSPB.BAK: 50 bytes past the last user, kept"});
}

TEST_F(PassTest, MissingLiveFileWorksOnTheBackup) {
  // Only the user file is moved; USERSPB.BBS stays under its live name. The pass must handle each
  // file's state by itself and still give the full result.
  std::rename(tree.UserFile("USERS.BBS").c_str(), tree.UserFile("USERS.BAK").c_str());
  ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
  ExpectOnePass();
}

TEST_F(PassTest, NeitherUserFileIsFatal) {
  // No backup exists either, so there is nothing to read. The run must end with 2 and must not
  // leave a new, empty USERS.BBS behind.
  std::remove(tree.UserFile("USERS.BBS").c_str());
  RunResult r = RunProgram(*env, {"V"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.screen.find("Last LOG-message was: Opening to read: USERS.BAK"), std::string::npos);
  EXPECT_FALSE(FileExists(tree.UserFile("USERS.BBS")));
}

TEST_F(PassTest, AnEarlierBackupIsReplaced) {
  // A live file takes precedence over a backup. If the pass read these short texts as its input,
  // the records checked below would be lost.
  tree.WriteUserFile("USERS.BAK", "old");
  tree.WriteUserFile("USERSPB.BAK", "older");
  ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
  ExpectOnePass();
  EXPECT_EQ(tree.ReadUserFile("USERS.BAK"), Bytes(users));
  EXPECT_EQ(tree.ReadUserFile("USERSPB.BAK"), Bytes(exts));
}

TEST_F(PassTest, LowerCaseUserFilesKeepTheirSpelling) {
  // A new file takes the live name in the spelling it has, and the old one
  // becomes the backup under the backup's spelling where there is one, else
  // under the name the program gives. Names are read from the directory: a
  // file system without case finds any spelling.
  struct Case {
    const char* name;
    // A null pointer means that no backup is written first, and the new one is then expected under
    // the upper-case name.
    const char* usersBackup;  // an older backup under this name, or none
    const char* extBackup;
    std::set<std::string> names;  // the user directory after the pass
  };
  const Case cases[] = {
      {"no backup",
       nullptr,
       nullptr,
       {"QUILLET.JNL", "QUILLET.LCK", "users.bbs", "userspb.bbs", "USERS.BAK", "USERSPB.BAK"}},
      {"lower-case backups",
       "users.bak",
       "userspb.bak",
       {"QUILLET.JNL", "QUILLET.LCK", "users.bbs", "userspb.bbs", "users.bak", "userspb.bak"}},
      {"a mixed-case backup of one",
       "Users.Bak",
       nullptr,
       {"QUILLET.JNL", "QUILLET.LCK", "users.bbs", "userspb.bbs", "Users.Bak", "USERSPB.BAK"}},
  };
  // The journal, in the program's spelling, says what the same pass says
  // over the files in upper case.
  ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
  const std::string journal = JournalEffect(tree.ReadUserFile("QUILLET.JNL"));
  // Two empty texts would compare equal further down, so the reference must hold something.
  ASSERT_NE(journal, "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : std::filesystem::directory_iterator(tree.userDir())) {
      std::filesystem::remove(e.path());
    }
    // The journal of earlier runs is gone as well, so the one compared below comes from this pass
    // alone.
    tree.WriteUserFile("users.bbs", Bytes(users));
    tree.WriteUserFile("userspb.bbs", Bytes(exts));
    if (c.usersBackup) tree.WriteUserFile(c.usersBackup, "older");
    if (c.extBackup) tree.WriteUserFile(c.extBackup, "older");
    ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tree.userDir())) {
      names.insert(e.path().filename().string());
    }
    EXPECT_EQ(names, c.names);
    // The spelling of the files on disk must not reach the journal's content: lower-case names
    // have to give the same effect as the upper-case run above.
    EXPECT_EQ(JournalEffect(tree.ReadUserFile("QUILLET.JNL")), journal);
    EXPECT_EQ(tree.ReadUserFile(c.usersBackup ? c.usersBackup : "USERS.BAK"), Bytes(users));
    EXPECT_EQ(tree.ReadUserFile(c.extBackup ? c.extBackup : "USERSPB.BAK"), Bytes(exts));
    ExpectOnePass("users.bbs", "userspb.bbs");
  }
}

}  // namespace
}  // namespace quillet::testing
