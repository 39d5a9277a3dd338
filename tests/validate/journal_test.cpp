// The pass and its journal: an entry per pass that validated a user, on the
// file as it was; a failed pass leaves the journal byte for byte as it found
// it; a file that is not a journal, or a link, is refused before the pass
// touches anything.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/board_names.h"
#include "support/bbs_tree.h"
#include "support/board.h"
#include "support/fault_env.h"
#include "support/journal_effect.h"
#include "support/test_env.h"
#include "validate/harness.h"
#include "validate/journal_format.h"

namespace quillet::testing {
namespace {

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override { Install(tree, MakeBoard(12)); }
  std::string Journal() const { return tree.ReadUserFile(std::string(kJournalName)); }
  void WriteJournal(const std::string& text) const {
    tree.WriteUserFile(std::string(kJournalName), text);
  }
  int Pass() const {
    auto env = tree.MakeEnv();
    return RunProgram(*env, {"V"}).code;
  }
  // Users waiting again, as a new day brings them.
  void MoreWaiting() const {
    Board b = MakeBoard(12);
    tree.WriteUsers(b.users);
  }
  BbsTree tree;
};

TEST_F(JournalTest, EachPassThatValidatesAppendsOneEntryAndOneThatValidatesNobodyNone) {
  ASSERT_EQ(Pass(), 0);
  std::string first = Journal();
  ASSERT_TRUE(first.starts_with("quillet-journal\t1\npass\t1\t"));
  ASSERT_NE(JournalEffect(first), "");
  // Nobody waits now: the journal stays as it is.
  ASSERT_EQ(Pass(), 0);
  EXPECT_EQ(Journal(), first);
  MoreWaiting();
  ASSERT_EQ(Pass(), 0);
  std::string second = Journal();
  ASSERT_TRUE(second.starts_with(first));
  EXPECT_NE(second.find("\npass\t2\t"), std::string::npos);
  EXPECT_TRUE(second.ends_with("\ndone\t2\n"));
}

TEST_F(JournalTest, AFailedPassLeavesTheJournalByteForByteAsItFoundIt) {
  ASSERT_EQ(Pass(), 0);
  const std::string before = Journal();
  // A failure at each step after the entry begins: a user file's write, the
  // marker, a new file put in place.
  const std::pair<Op, const char*> failures[] = {
      {Op::kWrite, "USERS.QNW"}, {Op::kCreate, "QUILLET.RUN"}, {Op::kRename, "USERSPB.QNW"}};
  for (const auto& [op, path] : failures) {
    SCOPED_TRACE(path);
    MoreWaiting();
    auto base = tree.MakeEnv();
    FaultEnv env(base.get());
    env.failOp = op;
    env.failPath = path;
    env.failAt = 1;
    env.failCode = kDiskWriteError;
    EXPECT_NE(RunProgram(env, {"V"}).code, 0);
    EXPECT_EQ(Journal(), before);
  }
  // A journal the failed pass made is gone again.
  std::filesystem::remove(tree.UserFile(std::string(kJournalName)));
  auto base = tree.MakeEnv();
  FaultEnv env(base.get());
  env.failOp = Op::kCreate;
  env.failPath = "QUILLET.RUN";
  env.failAt = 1;
  EXPECT_NE(RunProgram(env, {"V"}).code, 0);
  EXPECT_FALSE(std::filesystem::exists(tree.UserFile(std::string(kJournalName))));
}

TEST_F(JournalTest, ALastLineCutShortStaysAndTheNextEntryBeginsALineOfItsOwn) {
  ASSERT_EQ(Pass(), 0);
  std::string cut = Journal() + "pass\t2\t2027-01-0";
  WriteJournal(cut);
  MoreWaiting();
  ASSERT_EQ(Pass(), 0);
  std::string now = Journal();
  ASSERT_TRUE(now.starts_with(cut + "\npass\t2\t")) << now.substr(cut.size() - 20, 60);
}

TEST_F(JournalTest, ALongEntryACrashLeftOpenIsReadBackToItsFirstLineAndStaysWithoutDone) {
  // Far longer than one piece of the backward read, its first line near no
  // boundary in particular.
  std::string text =
      std::string(kJournalHead) + "\n" + PassLine(7, "2027-01-01", "03:00:00") + "\n";
  for (int i = 0; i < 3000; ++i) {
    JournalUser u;
    u.entry = 7;
    u.record = static_cast<uint64_t>(i + 1);
    u.name = "User " + std::to_string(i);
    u.templateName = "NEWUSER";
    FieldChange c;
    EXPECT_TRUE(ParseChange("comment=\"\">\"Validated new user of the board\"", &c));
    u.changes.push_back(c);
    text += UserLine(u) + "\n";
  }
  text += EndLine(7, 3000) + "\n";
  WriteJournal(text);
  ASSERT_EQ(Pass(), 0);
  std::string now = Journal();
  ASSERT_TRUE(now.starts_with(text + "pass\t8\t"));
  EXPECT_EQ(now.find("done\t7"), std::string::npos);
}

TEST_F(JournalTest, AFileThatIsNoJournalOrALinkIsRefusedAndKept) {
  WriteJournal("my notes\n");
  const std::string users = tree.ReadUserFile("USERS.BBS");
  EXPECT_EQ(Pass(), 5);
  EXPECT_EQ(Journal(), "my notes\n");
  EXPECT_EQ(tree.ReadUserFile("USERS.BBS"), users);
  EXPECT_NE(ReadFile(tree.root() + "/Q.LOG").find("QUILLET.JNL is no validation journal"),
            std::string::npos);

#ifndef _WIN32
  std::filesystem::remove(tree.UserFile(std::string(kJournalName)));
  WriteFile(tree.root() + "/elsewhere", "");
  std::filesystem::create_symlink(tree.root() + "/elsewhere",
                                  tree.UserFile(std::string(kJournalName)));
  EXPECT_EQ(Pass(), 5);
  EXPECT_EQ(ReadFile(tree.root() + "/elsewhere"), "");
  EXPECT_EQ(tree.ReadUserFile("USERS.BBS"), users);
#endif
}

}  // namespace
}  // namespace quillet::testing
