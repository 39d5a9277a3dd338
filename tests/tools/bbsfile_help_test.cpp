// bbsfile's usage text answers every way of asking for it, "/?" as
// Windows' own commands take it included, on every system.

#include <gtest/gtest.h>

#include <string>

#include "support/command.h"
#include "support/tool_text.h"

namespace quillet::testing {
namespace {

class BbsfileHelp : public CommandTest {};

TEST_F(BbsfileHelp, EveryWayOfAskingShowsTheUsageOnTheStandardOutput) {
  CommandResult help = RunCommand({QUILLET_BBSFILE, "--help"});
  ASSERT_EQ(help.status, 0) << help.err;
  const std::string usage = ToolText(help.out);
  EXPECT_NE(usage.find("\nUsage:\n"), std::string::npos) << usage;
  EXPECT_NE(usage.find("/?"), std::string::npos) << usage;
  for (const char* asked : {"-h", "/?"}) {
    SCOPED_TRACE(asked);
    CommandResult r = RunCommand({QUILLET_BBSFILE, asked});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ToolText(r.out), usage);
    EXPECT_EQ(r.err, "");
  }
  // What looks like it but is not: an unknown command.
  for (const char* unknown : {"/h", "?", "/??"}) {
    SCOPED_TRACE(unknown);
    CommandResult r = RunCommand({QUILLET_BBSFILE, unknown});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ToolText(r.err).rfind(std::string("bbsfile: unknown command ") + unknown + "\n", 0),
              0u)
        << r.err;
  }
}

}  // namespace
}  // namespace quillet::testing
