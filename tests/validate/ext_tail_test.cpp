// The extended backup's bytes past the last whole user belong to nobody the
// pass looks at, so it keeps them: they go unchanged to the end of the new
// extended file, however many there are, and a second pass keeps them again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board.h"
#include "harness.h"
#include "support/random_bytes.h"

namespace quillet::testing {
namespace {

struct TailCase {
  const char* name;
  int users;        // whole user records
  size_t userPart;  // bytes of a user part record after them
  size_t tail;      // bytes of the extended file past the users' records
};

struct Pair {
  std::string users, exts;
};

Pair NewPair(const BbsTree& tree) {
  return {tree.ReadUserFile("USERS.BBS"), tree.ReadUserFile("USERSPB.BBS")};
}

// The level-0 lines of the pass, in order.
std::vector<std::string> Errors(const BbsTree& tree) {
  return WithMark(LogMessages(ReadFile(tree.root() + "/Q.LOG")), '!');
}

TEST(ExtendedTail, EveryByteOfBothBackupsIsInTheNewFiles) {
  const size_t x = kExtUserRecordSize;
  const TailCase cases[] = {
      {"no extended record past the users", 3, 0, 0},
      {"a part record past the users", 3, 0, 300},
      {"one record past the users", 3, 0, x},
      {"five records past the users", 3, 0, 5 * x},
      {"a thousand records past the users", 3, 0, 1000 * x},
      {"five records past the users, one of them part", 3, 0, 4 * x + 300},
      {"a user part record with its extended record", 3, 500, x},
      {"an empty user file", 0, 0, 5 * x},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.name);
    Board b = MakeBoard(c.users);
    const std::string userPart = RandomBytes(c.userPart, 7);
    const std::string tail = RandomBytes(c.tail, 11);

    // What a pass makes of the users alone.
    Pair plain;
    {
      BbsTree tree;
      Install(tree, b);
      ASSERT_EQ(RunProgram(*tree.MakeEnv(), {"V"}).code, 0);
      plain = NewPair(tree);
    }

    BbsTree tree;
    Install(tree, b);
    const Pair before{Bytes(b.users) + userPart, Bytes(b.exts) + tail};
    tree.WriteUserFile("USERS.BBS", before.users);
    tree.WriteUserFile("USERSPB.BBS", before.exts);
    std::vector<std::string> lines;
    if (c.userPart > 0) {
      lines.push_back("USERS.BAK: part record of " + std::to_string(c.userPart) +
                      " bytes, copied unchanged");
    }
    if (c.tail > 0) {
      lines.push_back("USERSPB.BAK: " + std::to_string(c.tail) + " bytes past the last user, kept");
    }

    auto env = tree.MakeEnv();
    ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
    Pair first = NewPair(tree);
    EXPECT_TRUE(first.users == plain.users + userPart) << "USERS.BBS";
    EXPECT_TRUE(first.exts == plain.exts + tail) << "USERSPB.BBS";
    EXPECT_TRUE(tree.ReadUserFile("USERS.BAK") == before.users) << "USERS.BAK";
    EXPECT_TRUE(tree.ReadUserFile("USERSPB.BAK") == before.exts) << "USERSPB.BAK";
    EXPECT_EQ(Errors(tree), lines);

    // The next pass starts from what this one made and keeps it all again.
    std::remove((tree.root() + "/Q.LOG").c_str());
    ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
    EXPECT_TRUE(NewPair(tree).users == first.users) << "USERS.BBS of the second pass";
    EXPECT_TRUE(NewPair(tree).exts == first.exts) << "USERSPB.BBS of the second pass";
    EXPECT_TRUE(tree.ReadUserFile("USERSPB.BAK") == first.exts) << "USERSPB.BAK of the second";
    EXPECT_EQ(Errors(tree), lines);
  }
}

}  // namespace
}  // namespace quillet::testing
