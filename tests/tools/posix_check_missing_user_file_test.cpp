// USERS.BBS gone while an older USERS.BAK is there (a sysop's slip, or a
// restore that brought back the backup alone): bbsfile check warns that the
// pass would rebuild USERS.BBS from that backup, and the pass on that very
// board does just that: a new USERS.BBS made from the backup's records, the
// backup kept as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pass_files.h"
#include "support/board.h"
#include "support/command.h"
#include "support/output_lines.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

class CheckMissingUserFile : public CommandTest {};

TEST_F(CheckMissingUserFile, WarnsAndThePassRebuildsItFromTheBackup) {
  const std::vector<std::string> make = {"--users", "40", "--seed", "16", "--eligible", "0.5"};
  MadeBoard clean(make);
  CommandResult cleanPass = clean.Quillet({"V"});
  ASSERT_EQ(cleanPass.status, 0) << cleanPass.out;

  MadeBoard b(make);
  fs::rename(b.dir + "/USERS.BBS", b.dir + "/USERS.BAK");
  DirState before(b.dir, {"quillet"});
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TERM=dumb",
                                        "PROBOARD=" + b.dir};
  CommandResult check = RunCommand({QUILLET_BBSFILE, "check"}, b.dir, &env);
  EXPECT_EQ(check.status, 1) << check.out << check.err;
  EXPECT_EQ(LineWith(check.out, "USERS.BBS is not there"),
            "USERS.BBS is not there: the pass would rebuild it from the old USERS.BAK; put the "
            "board's USERS.BBS back first if that backup is not what you want")
      << check.out;
  // The extended file is where it should be: no word of it.
  EXPECT_EQ(Count(check.out, "USERSPB.BBS is not there"), 0u) << check.out;
  EXPECT_EQ(before.Changes(), std::vector<std::string>{}) << "check changed the board";

  CommandResult pass = b.Quillet({"V"});
  EXPECT_EQ(pass.status, 0) << pass.out;
  // The users check said it would validate, and those of a clean pass.
  EXPECT_EQ(NumberBefore(check.out, " validated\n"),
            static_cast<long>(Count(pass.out, " template (")))
      << check.out << pass.out;
  EXPECT_EQ(Count(pass.out, " template ("), Count(cleanPass.out, " template (")) << pass.out;
  EXPECT_TRUE(ReadFile(b.dir + "/USERS.BBS") == ReadFile(clean.dir + "/USERS.BBS"));
  EXPECT_TRUE(ReadFile(b.dir + "/USERSPB.BBS") == ReadFile(clean.dir + "/USERSPB.BBS"));
  EXPECT_TRUE(ReadFile(b.dir + "/USERS.BAK") == before.Bytes("USERS.BAK"));
  EXPECT_TRUE(ReadFile(b.dir + "/USERSPB.BAK") == before.Bytes("USERSPB.BBS"));
  EXPECT_EQ(OwnFilesIn(b.dir), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillet::testing
