// The manual page of bbsfile documents every command and option that the
// tool's own usage text names.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "support/command.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

class BbsfileManPage : public CommandTest {};

TEST_F(BbsfileManPage, DocumentsEveryCommandAndOption) {
  CommandResult help = RunCommand({QUILLET_BBSFILE, "--help"});
  ASSERT_EQ(help.status, 0);
  const std::string man = ReadFile(std::string(QUILLET_SOURCE_DIR) + "/doc/bbsfile.1");
  ASSERT_FALSE(man.empty());
  std::set<std::string> commands, options;
  const std::regex command("bbsfile ([a-z]+)"), option("--([a-z]+)");
  for (std::sregex_iterator it(help.out.begin(), help.out.end(), command), end; it != end; ++it) {
    commands.insert((*it)[1]);
  }
  for (std::sregex_iterator it(help.out.begin(), help.out.end(), option), end; it != end; ++it) {
    options.insert((*it)[1]);
  }
  EXPECT_EQ(commands, (std::set<std::string>{"diff", "dump", "make", "preview"}));
  EXPECT_TRUE(options.count("backup") && options.count("scratch")) << help.out;
  for (const std::string& c : commands) {
    EXPECT_NE(man.find(".B " + c + " \\fI"), std::string::npos) << c;
  }
  for (const std::string& o : options) {
    EXPECT_NE(man.find("\\-\\-" + o), std::string::npos) << o;
  }
}

}  // namespace
}  // namespace quillet::testing
