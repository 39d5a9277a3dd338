// bbsfile history over journals written with the journal's own encoders:
// the list of entries, one pass, one user, the rows for scripts, and
// journals a crash or a stray edit left.

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bbsfile/commands.h"
#include "bbsfile/tool_error.h"
#include "host/board_names.h"
#include "platform/env.h"
#include "support/bbs_tree.h"
#include "validate/journal_format.h"

namespace quillet::testing {
namespace {

// Code page 437 bytes of a name, as the records and the journal's reader
// hold it: ö is 0x94, ü 0x81, Ä 0x8E.
const std::string kJorg = "J\x94rg M\x81ller";
// A hex escape runs on until the first character that is no hex digit; R is none, so \x8E stays
// one byte. A letter from A to F behind it would be swallowed into the escape.
const std::string kDoctors = "\x8ERZTE";

// Turns a journal token into a change. The check is an EXPECT because an ASSERT cannot be used in
// a function that returns a value; a bad token is thus reported, and the test goes on with what
// the parser left.
FieldChange Change(const std::string& token) {
  FieldChange c;
  EXPECT_TRUE(ParseChange(token, &c)) << token;
  return c;
}

// The changes keep the order of the tokens, and the tests expect them listed in that same order.
JournalUser User(uint64_t entry, uint64_t record, const std::string& name,
                 const std::string& templateName, const std::vector<std::string>& changes) {
  JournalUser u;
  u.entry = entry;
  u.record = record;
  u.name = name;
  u.templateName = templateName;
  for (const std::string& t : changes) u.changes.push_back(Change(t));
  return u;
}

// Builds one user line of a revert: entry is the revert's own number, of the pass it reverts, and
// record and passRecord are the user's place now and in that pass. The template name stays empty,
// which the rows for scripts show as an empty column. A token that starts with "!" is a field the
// revert left alone.
JournalUser Back(uint64_t entry, uint64_t record, const std::string& name, uint64_t of,
                 uint64_t passRecord, const std::vector<std::string>& changes) {
  JournalUser u = User(entry, record, name, "", changes);
  u.of = of;
  u.passRecord = passRecord;
  return u;
}

// Three passes that took effect (2 put back whole by 7, 1 in part by 4), a
// failed one (3) and one a crash cut short (6).
std::vector<std::string> SevenEntries() {
  // The closing lines decide an entry's state: done, undone, or unfinished when neither follows,
  // as with 6. The number in the end line counts the users written, so revert 4 ends with 1: its
  // missing Ann is not counted. Carl of pass 1 appears in no revert, neither put back nor missing.
  // Several tests quote these entries in full, so a change here has to be followed there.
  return {
      PassLine(1, "2027-01-02", "03:00:03"),
      UserLine(User(1, 3, kJorg, "NEWUSER",
                    {"level=10>20", R"(comment="">"Welcome")", R"(expiry="00-00-00">"04-03-27")",
                     "credit=0>500", "flags=+AB-C", "ext.word162=0>5"})),
      UserLine(User(1, 4, "Ann", kDoctors,
                    {"level=10>30", "attribute.bit4=0>1", "ext.long164=0x00000000>0x80000000"})),
      UserLine(User(1, 7, "Carl", "NEWUSER", {"level=10>20"})),
      EndLine(1, 3),
      DoneLine(1),
      PassLine(2, "2027-01-02", "15:00:00"),
      UserLine(User(2, 8, "Dora", "NEWUSER", {"level=5>20"})),
      EndLine(2, 1),
      DoneLine(2),
      PassLine(3, "2027-01-03", "03:00:04"),
      UserLine(User(3, 9, "Emil", "NEWUSER", {"level=5>20"})),
      EndLine(3, 1),
      UndoneLine(3),
      RevertLine(4, "2027-01-03", "08:15:02", 1),
      BackLine(Back(4, 3, kJorg, 1, 3, {"level=20>10", "!credit=500>900"})),
      MissingLine(4, 4, "Ann", 1, "no user of that name at record 4"),
      EndLine(4, 1),
      DoneLine(4),
      PassLine(5, "2027-01-04", "03:00:02"),
      UserLine(User(5, 3, kJorg, "NEWUSER", {"level=10>20"})),
      UserLine(User(5, 12, "Fritz", kDoctors, {"level=10>30"})),
      EndLine(5, 2),
      DoneLine(5),
      PassLine(6, "2027-01-05", "03:00:01"),
      UserLine(User(6, 13, "Gus", "NEWUSER", {"level=5>20"})),
      EndLine(6, 1),
      RevertLine(7, "2027-01-05", "09:00:00", 2),
      BackLine(Back(7, 8, "Dora", 2, 8, {"level=20>5"})),
      EndLine(7, 1),
      DoneLine(7),
  };
}

// Puts the head line first and ends each line with a newline. The encoders' lines come without
// one, which the test of the torn last line makes use of.
std::string JournalOf(const std::vector<std::string>& lines) {
  std::string text = std::string(kJournalHead) + "\n";
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

struct Shown {
  // Stays at -1 if the command is not found, so that a check for 0 or 2 fails then.
  int status = -1;
  std::string out;
  std::string err;  // the failure's message, then what went to the standard error
};

// `bbsfile history BOARD options...` as the tool's entry point runs it.
Shown History(const BbsTree& tree, std::vector<std::string> options) {
  // The options are taken by value, so putting the board's directory in front does not touch the
  // caller's list.
  options.insert(options.begin(), tree.systemDir());
  const bbsfile::Command* history = bbsfile::FindCommand("history");
  EXPECT_NE(history, nullptr);
  Shown r;
  if (history == nullptr) return r;
  std::ostringstream out, err;
  // Warnings go to std::cerr directly and not through the command's out, so its buffer is swapped
  // for the time of the run.
  std::streambuf* cerr = std::cerr.rdbuf(err.rdbuf());
  try {
    auto env = NewSystemEnv("bbsfile");
    r.status = history->run({*env, "bbsfile", options, out, RightsChange::kKeep});
  } catch (const bbsfile::ToolError& e) {
    // A ToolError is turned into the command's own failure status, which the tests expect to be 2.
    // The message is kept bare, without the "bbsfile: " that the warning on the standard error
    // begins with.
    r.status = history->failed;
    r.err = e.what();
  }
  // Has to come before err goes out of scope, or std::cerr would be left writing to a buffer that
  // is gone. Both the normal end and a caught ToolError pass through here.
  std::cerr.rdbuf(cerr);
  r.out = out.str();
  r.err += err.str();
  return r;
}

// Splits at newlines. The one that ends the text adds no empty line, and an empty text gives no
// lines at all, so tests check the size before they take an element.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Splits at tabs and keeps empty columns, also at the end: a row with n tabs gives n + 1 columns.
// Were empty ones dropped, the columns behind a revert's empty template would move up by one.
std::vector<std::string> Columns(const std::string& row) {
  std::vector<std::string> columns;
  size_t start = 0;
  for (size_t tab; (tab = row.find('\t', start)) != std::string::npos; start = tab + 1) {
    columns.push_back(row.substr(start, tab - start));
  }
  columns.push_back(row.substr(start));
  return columns;
}

// GoogleTest builds a new fixture for each test, so each starts from its own tree with the seven
// entries, and a test may overwrite the journal without disturbing the others.
class BbsfileHistory : public ::testing::Test {
 protected:
  void SetUp() override { WriteJournal(SevenEntries()); }
  void WriteJournal(const std::vector<std::string>& lines) {
    tree_.WriteUserFile(std::string(kJournalName), JournalOf(lines));
  }
  BbsTree tree_;
};

TEST_F(BbsfileHistory, ListsEveryEntryNewestFirstWithWhatBecameOfIt) {
  Shown r = History(tree_, {});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  // rfind with position 0 can match at the very start alone, so this is a test for a prefix. The
  // rest of the line is left open, and the line is then dropped so that the entries can be
  // compared whole.
  EXPECT_EQ(lines[0].rfind("Validation journal in ", 0), 0u) << lines[0];
  lines.erase(lines.begin());
  // What became of a pass depends on later entries: 7 put back the one user of 2, so 2 reads
  // "reverted by 7", while 4 put back one of the three users of 1, which reads "4 put back 1". The
  // unfinished 6 still shows the user it wrote.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "   7  2027-01-05 09:00:00  revert of 2: 1 user put back",
                       "   6  2027-01-05 03:00:01  pass: 1 validated (NEWUSER 1)  - unfinished",
                       "   5  2027-01-04 03:00:02  pass: 2 validated (NEWUSER 1, ÄRZTE 1)",
                       "   4  2027-01-03 08:15:02  revert of 1: 1 user put back, 1 not found",
                       "   3  2027-01-03 03:00:04  pass: 1 validated (NEWUSER 1)  - undone, no "
                       "change",
                       "   2  2027-01-02 15:00:00  pass: 1 validated (NEWUSER 1)  - reverted by 7",
                       "   1  2027-01-02 03:00:03  pass: 3 validated (NEWUSER 2, ÄRZTE 1)  - 4 put "
                       "back 1",
                   }));
}

TEST_F(BbsfileHistory, OnePassItsUsersAndTheirChangesAndWhoWasPutBack) {
  Shown r = History(tree_, {"--pass", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The mark "put back by 4" stands at #3 although that revert left the credit alone. #4, whom the
  // revert did not find, and #7, whom it does not mention, carry none.
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{
                "Pass 1 of 2027-01-02 03:00:03: 3 validated (NEWUSER 2, ÄRZTE 1)  - 4 put back 1",
                "  #3  Jörg Müller  NEWUSER  level 10 -> 20, comment \"\" -> \"Welcome\", expiry "
                "00-00-00 -> 04-03-27, credit 0 -> 500, flags +AB -C, ext.word162 0 -> 5 (put "
                "back by 4)",
                "  #4  Ann  ÄRZTE  level 10 -> 30, attribute.bit4 0 -> 1, ext.long164 0x00000000 "
                "-> 0x80000000",
                "  #7  Carl  NEWUSER  level 10 -> 20",
            }));
}

TEST_F(BbsfileHistory, PassByNumberDateOrLastOfThoseThatTookEffect) {
  // The date 2027-01-02 fits passes 1 and 2, and the later one is taken even though it has been
  // reverted since. For "last", 7 is a revert and 6 is unfinished, which leaves 5.
  const struct {
    const char* selector;
    const char* heading;
  } cases[] = {
      {"2", "Pass 2 of 2027-01-02 15:00:00: 1 validated (NEWUSER 1)  - reverted by 7"},
      // The newest of the day; a failed or unfinished one is never "last".
      {"2027-01-02", "Pass 2 of 2027-01-02 15:00:00: 1 validated (NEWUSER 1)  - reverted by 7"},
      {"2027-01-04", "Pass 5 of 2027-01-04 03:00:02: 2 validated (NEWUSER 1, ÄRZTE 1)"},
      {"last", "Pass 5 of 2027-01-04 03:00:02: 2 validated (NEWUSER 1, ÄRZTE 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector);
    Shown r = History(tree_, {"--pass", c.selector});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.heading);
  }
}

TEST_F(BbsfileHistory, APassThatIsNoneOrNeverTookEffectIsAFailure) {
  // The date case has two entries on its day, the undone pass 3 and the revert 4, and neither will
  // do. An entry asked for by its number gets the more exact reason.
  const struct {
    const char* selector;
    const char* why;
  } cases[] = {
      {"4", "entry 4 is a revert, not a pass"},
      {"3", "pass 3 did not take effect"},
      {"6", "pass 6 did not take effect"},
      {"9", "the journal holds no pass 9"},
      {"2027-01-03", "the journal holds no pass of 2027-01-03 that took effect"},
      {"yesterday", "--pass wants a number, a date YYYY-MM-DD or last, not yesterday"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector);
    Shown r = History(tree_, {"--pass", c.selector});
    EXPECT_EQ(r.status, 2);
    // Compared whole, so nothing else may reach the standard error; the empty output below shows
    // that no heading was printed before the failure.
    EXPECT_EQ(r.err, c.why);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(BbsfileHistory, OneUserByNameInAnyCaseOrByRecordOverEveryPass) {
  // Shared by the three ways of asking for the same user: both spellings of the name and the
  // record number give the same lines. The revert's line stands in its place between the passes,
  // with the credit it left at 900.
  const std::vector<std::string> jorg = {
      "   1  2027-01-02 03:00:03  pass  #3  Jörg Müller  NEWUSER  level 10 -> 20, comment \"\" -> "
      "\"Welcome\", expiry 00-00-00 -> 04-03-27, credit 0 -> 500, flags +AB -C, ext.word162 0 -> "
      "5 (put back by 4)",
      "   4  2027-01-03 08:15:02  revert of 1  #3  Jörg Müller  level 20 -> 10, credit left at 900 "
      "(the pass set 500)",
      "   5  2027-01-04 03:00:02  pass  #3  Jörg Müller  NEWUSER  level 10 -> 20",
  };
  // The heading repeats a name as it was typed, while the lines show it as the journal holds it.
  // An argument that is a number is taken as a record and headed "user #3".
  const struct {
    const char* user;
    const char* heading;
    std::vector<std::string> lines;
  } cases[] = {
      // The argument is UTF-8; ö and Ü have their code page 437 bytes.
      {"Jörg Müller", "Validations of Jörg Müller, oldest first:", jorg},
      {"jÖRG mÜLLER", "Validations of jÖRG mÜLLER, oldest first:", jorg},
      {"3", "Validations of user #3, oldest first:", jorg},
      // Lines of entries that never took effect say so.
      {"emil",
       "Validations of emil, oldest first:",
       {"   3  2027-01-03 03:00:04  pass  #9  Emil  NEWUSER  level 5 -> 20  - undone, no change"}},
      {"13",
       "Validations of user #13, oldest first:",
       {"   6  2027-01-05 03:00:01  pass  #13  Gus  NEWUSER  level 5 -> 20  - unfinished"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    Shown r = History(tree_, {"--user", c.user});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> expected = {c.heading};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(Lines(r.out), expected);
  }
  // Nobody of that name, and a name with a letter code page 437 lacks.
  for (const char* nobody : {"Jörg", "Jörg Müller€", "99"}) {
    SCOPED_TRACE(nobody);
    Shown r = History(tree_, {"--user", nobody});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
    EXPECT_EQ(r.out.rfind("No validation of ", 0), 0u) << r.out;
  }
}

TEST_F(BbsfileHistory, OnePassAndOneUser) {
  // With both options the pass's heading stays as it is, still counting all 3 users, and just the
  // lines below it are narrowed to the one asked for.
  Shown ann = History(tree_, {"--pass", "1", "--user", "ANN"});
  ASSERT_EQ(ann.status, 0) << ann.err;
  EXPECT_EQ(Lines(ann.out),
            (std::vector<std::string>{
                "Pass 1 of 2027-01-02 03:00:03: 3 validated (NEWUSER 2, ÄRZTE 1)  - 4 put back 1",
                "  #4  Ann  ÄRZTE  level 10 -> 30, attribute.bit4 0 -> 1, ext.long164 0x00000000 "
                "-> 0x80000000",
            }));
  // Dora is in the journal, but under pass 2 and its revert 7. The search must stay within pass 1,
  // and its line has to say that the miss concerns this pass.
  Shown dora = History(tree_, {"--pass", "1", "--user", "Dora"});
  ASSERT_EQ(dora.status, 0) << dora.err;
  ASSERT_EQ(Lines(dora.out).size(), 2u) << dora.out;
  EXPECT_EQ(Lines(dora.out)[1], "  No validation of Dora in this pass");
}

// A script reads the rows back: one per changed field, every change of
// the pass there with its old and new value, then the reverts' rows.
TEST_F(BbsfileHistory, TsvOfAPassHasARowForEveryChangedField) {
  Shown r = History(tree_, {"--pass", "1", "--format=tsv"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> rows = Lines(r.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(Columns(rows[0]),
            (std::vector<std::string>{"entry", "date", "time", "kind", "record", "name", "template",
                                      "field", "old", "new"}));
  // Pass 1 gives 6 + 3 + 1 = 10 rows for its three users, and revert 4 adds two for #3. Ann's
  // missing line changes no field and so gives no row.
  std::vector<std::vector<std::string>> got;
  for (size_t i = 1; i < rows.size(); ++i) {
    got.push_back(Columns(rows[i]));
    // Reported here with the row's text, since a tab too many or too few would otherwise show up
    // just as a mismatch of the whole table.
    EXPECT_EQ(got.back().size(), 10u) << rows[i];
  }
  auto pass = [](const char* record, const char* name, const char* templ, const char* field,
                 const char* old, const char* now) {
    return std::vector<std::string>{"1",  "2027-01-02", "03:00:03", "pass", record,
                                    name, templ,        field,      old,    now};
  };
  // Rows of the revert carry its own entry number, date and time, not those of the pass asked for.
  // The kind tells the two sorts apart: "back" goes from the pass's value to the restored one,
  // while "left" has the pass's value as old and the board's value since as new, here 500 and 900.
  auto back = [](const char* kind, const char* field, const char* old, const char* now) {
    return std::vector<std::string>{"4",           "2027-01-03", "08:15:02", kind, "3",
                                    "Jörg Müller", "",           field,      old,  now};
  };
  EXPECT_EQ(got, (std::vector<std::vector<std::string>>{
                     pass("3", "Jörg Müller", "NEWUSER", "level", "10", "20"),
                     pass("3", "Jörg Müller", "NEWUSER", "comment", "", "Welcome"),
                     pass("3", "Jörg Müller", "NEWUSER", "expiry", "00-00-00", "04-03-27"),
                     pass("3", "Jörg Müller", "NEWUSER", "credit", "0", "500"),
                     pass("3", "Jörg Müller", "NEWUSER", "flags", "C", "AB"),
                     pass("3", "Jörg Müller", "NEWUSER", "ext.word162", "0", "5"),
                     pass("4", "Ann", "ÄRZTE", "level", "10", "30"),
                     pass("4", "Ann", "ÄRZTE", "attribute.bit4", "0", "1"),
                     pass("4", "Ann", "ÄRZTE", "ext.long164", "0x00000000", "0x80000000"),
                     pass("7", "Carl", "NEWUSER", "level", "10", "20"),
                     back("back", "level", "20", "10"),
                     back("left", "credit", "500", "900"),
                 }));
}

TEST_F(BbsfileHistory, TsvOfTheListHasARowForEveryEntry) {
  Shown r = History(tree_, {"--format", "tsv"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::vector<std::string>> got;
  for (const std::string& row : Lines(r.out)) got.push_back(Columns(row));
  using Row = std::vector<std::string>;
  // Columns that do not fit an entry's kind stay empty: a pass has no "of" and no "missing", a
  // revert no templates. The state is the entry's own, so 1 and 2 are "done" here although the
  // listing in words marks them as put back.
  EXPECT_EQ(got,
            (std::vector<Row>{
                {"entry", "date", "time", "kind", "of", "users", "missing", "templates", "state"},
                {"7", "2027-01-05", "09:00:00", "revert", "2", "1", "0", "", "done"},
                {"6", "2027-01-05", "03:00:01", "pass", "", "1", "", "NEWUSER=1", "unfinished"},
                {"5", "2027-01-04", "03:00:02", "pass", "", "2", "", "NEWUSER=1,ÄRZTE=1", "done"},
                {"4", "2027-01-03", "08:15:02", "revert", "1", "1", "1", "", "done"},
                {"3", "2027-01-03", "03:00:04", "pass", "", "1", "", "NEWUSER=1", "undone"},
                {"2", "2027-01-02", "15:00:00", "pass", "", "1", "", "NEWUSER=1", "done"},
                {"1", "2027-01-02", "03:00:03", "pass", "", "3", "", "NEWUSER=2,ÄRZTE=1", "done"},
            }));
  Shown user = History(tree_, {"--user", "dora", "--format=tsv"});
  ASSERT_EQ(user.status, 0) << user.err;
  std::vector<std::string> rows = Lines(user.out);
  // The header, the row of pass 2 and the row of revert 7: by user, the rows run oldest first,
  // unlike those of the list.
  ASSERT_EQ(rows.size(), 3u) << user.out;
  EXPECT_EQ(Columns(rows[1])[3], "pass");
  EXPECT_EQ(Columns(rows[2]),
            (Row{"7", "2027-01-05", "09:00:00", "back", "8", "Dora", "", "level", "20", "5"}));
  Shown bad = History(tree_, {"--format=csv"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "--format wants tsv, not \"csv\"");
}

// A crash cuts the last line short: that line is not there, and its entry
// is unfinished. A line that is none of the journal's is left out with one
// warning, in the listing or, beside a script's rows, on the standard error.
TEST_F(BbsfileHistory, ATornLastLineAndAnUnreadableLine) {
  // Two lines here are unreadable: Bob's, whose level is no number, and the editor's. With the
  // head line counted as the first, Bob's is the fourth, which the warning names.
  std::vector<std::string> lines = {
      PassLine(1, "2027-01-02", "03:00:03"),
      UserLine(User(1, 3, "Ann", "NEWUSER", {"level=10>20"})),
      "user\t1\t4\tBob\tNEWUSER\tlevel=ten>20",
      EndLine(1, 2),
      DoneLine(1),
      "a line a text editor left",
      PassLine(2, "2027-01-03", "03:00:03"),
      UserLine(User(2, 5, "Cleo", "NEWUSER", {"level=10>20"})),
      EndLine(2, 1),
  };
  // The line is complete but for its newline, and that alone makes it count as torn: pass 2 then
  // has no closing line and must show as unfinished.
  std::string text = JournalOf(lines) + DoneLine(2);  // no line end
  tree_.WriteUserFile(std::string(kJournalName), text);

  Shown list = History(tree_, {});
  ASSERT_EQ(list.status, 0) << list.err;
  std::vector<std::string> shown = Lines(list.out);
  // One heading, two entries and the warning. The torn line is not among the 2 unreadable ones,
  // since a crash can leave it in a sound journal.
  ASSERT_EQ(shown.size(), 4u) << list.out;
  EXPECT_EQ(shown[1], "   2  2027-01-03 03:00:03  pass: 1 validated (NEWUSER 1)  - unfinished");
  // The user line whose change cannot be read is not counted as a user,
  // and the pass stands.
  EXPECT_EQ(shown[2], "   1  2027-01-02 03:00:03  pass: 1 validated (NEWUSER 1)");
  EXPECT_EQ(shown[3].rfind("warning: 2 lines of ", 0), 0u) << shown[3];
  EXPECT_NE(shown[3].find("(the first is line 4)"), std::string::npos) << shown[3];

  // The header and one row for each of the two passes. The warning must stay out of these rows,
  // where a script would take it for data.
  Shown rows = History(tree_, {"--format=tsv"});
  ASSERT_EQ(rows.status, 0);
  EXPECT_EQ(Lines(rows.out).size(), 3u) << rows.out;
  EXPECT_EQ(rows.err.rfind("bbsfile: warning: 2 lines of ", 0), 0u) << rows.err;

  Shown pass = History(tree_, {"--pass", "1"});
  ASSERT_EQ(pass.status, 0) << pass.err;
  EXPECT_EQ(Lines(pass.out)[1], "  #3  Ann  NEWUSER  level 10 -> 20");
}

TEST_F(BbsfileHistory, NoJournalIsNoFailureAndAnotherFileIsOne) {
  BbsTree fresh;
  Shown none = History(fresh, {});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(Lines(none.out).size(), 1u);
  EXPECT_EQ(none.out.rfind("No validation journal in ", 0), 0u) << none.out;
  EXPECT_NE(none.out.find(": no pass has validated a user here yet\n"), std::string::npos);
  // Without a journal even "--pass last" succeeds, though no pass can be chosen. The header row is
  // still printed, so a script reads a table without rows instead of an empty text.
  Shown rows = History(fresh, {"--pass", "last", "--format=tsv"});
  EXPECT_EQ(rows.status, 0) << rows.err;
  EXPECT_EQ(rows.out, "entry\tdate\ttime\tkind\trecord\tname\ttemplate\tfield\told\tnew\n");

  // A file under the journal's name that lacks its head must be refused; taken for an empty
  // journal, it would be reported as a board without validations.
  fresh.WriteUserFile(std::string(kJournalName), "[GENERAL]\r\nLOGLEVEL = 4\r\n");
  Shown other = History(fresh, {});
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find("is no validation journal"), std::string::npos) << other.err;
}

}  // namespace
}  // namespace quillet::testing
