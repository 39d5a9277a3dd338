// Every line a pass writes beyond those of the DOS program is shown whole on
// an 80-column console and in a cron mail: its message, at its longest, has
// at most 55 characters.

#include "validate/pass_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/records.h"
#include "platform/failure.h"
#include "validate/log_path.h"
#include "validate/pass_lock.h"
#include "validate/spellings.h"
#include "validate/user_files.h"
#include "validate/user_links.h"

namespace quillet {
namespace {

// Every case variant of `name` up to `n` of them, as a directory might hold.
std::vector<std::string> Spellings(const std::string& name, size_t n) {
  std::vector<std::string> out;
  for (size_t bits = 0; out.size() < n; ++bits) {
    std::string s = name;
    size_t bit = 0;
    for (char& c : s) {
      if (c >= 'A' && c <= 'Z' && ((bits >> bit++) & 1)) c = static_cast<char>(c - 'A' + 'a');
    }
    out.push_back(s);
  }
  return out;
}

TEST(PassLines, EachAddedMessageFitsItsLine) {
  // The longest code a run ends with; the longest part records.
  const Code worst = kUserBreak;
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"undone", UndoneLine(kExtBackupName, "USERSPB.BBS")},
      {"all undone", UndoneAllLine()},
      {"not undone", NotUndoneLine(worst)},
      {"left over", LeftOverLine(worst)},
      {"the pass stands", PassStandsLine()},
      {"the pass was done", PassDoneLine()},
      {"a live file changed", ChangedLine(kExtFile.live)},
      {"an earlier pass finished", FinishedLine(kExtFile.live)},
      {"an earlier pass's file kept", KeptLine(kExtFile.live)},
      {"an earlier pass's file held back", HeldBackLine(kExtFile.live)},
      {"an earlier pass's file old again", OldAgainLine(kExtFile.live, kUsersFile.live)},
      {"leftovers removed", LeftoversRemovedLine()},
      {"owner not kept", OwnerNotKeptLine("USERSPB.BBS", kExtBackupName)},
      {"user part record", UserPartLine(kUserRecordSize - 1)},
      {"extended part record", ExtPartLine(kExtUserRecordSize - 1)},
      // A tail of a million records is seven billion bytes: ten digits.
      {"extended records past the users", ExtTailLine(9'999'999'999)},
      {"the lock", std::string(kLockedLine)},
      {"a linked user file", LinkMessage(kExtBackupName)},
      {"a log that is a board file", LogIsBoardFileMessage(kExtBackupName)},
      {"two spellings", SpellingsMessage(Spellings("USERSPB.BAK", 2))},
      {"three spellings", SpellingsMessage(Spellings("USERSPB.BAK", 3))},
      {"every spelling", SpellingsMessage(Spellings("USERSPB.BAK", 512))},
  };
  for (const Case& c : cases) {
    EXPECT_LE(c.text.size(), kMaxAddedMessage) << c.what << ": " << c.text;
  }
}

// Spellings beyond those named are counted, never dropped unsaid.
TEST(PassLines, SpellingsNameTheFirstAndCountTheRest) {
  EXPECT_EQ(SpellingsMessage({"USERS.BBS", "users.bbs"}), "Keep one of USERS.BBS and users.bbs");
  EXPECT_EQ(SpellingsMessage({"USERS.BBS", "Users.bbs", "users.bbs"}),
            "Keep one of USERS.BBS, Users.bbs and users.bbs");
  EXPECT_EQ(SpellingsMessage({"USERS.BBS", "USERs.bbs", "Users.bbs", "users.bbs"}),
            "Keep one of USERS.BBS, USERs.bbs and 2 more");
}

}  // namespace
}  // namespace quillet
