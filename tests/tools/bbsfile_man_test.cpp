// The manual page of bbsfile documents every command and option that the
// tool's own usage text names (tests/e2e/man_usage_test.cpp compares the
// two command by command, both ways).

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "run/quillet.h"
#include "support/command.h"
#include "support/test_env.h"
#include "support/tool_text.h"

namespace quillet::testing {
namespace {

class BbsfileManPage : public CommandTest {};

// The lower-case words that follow `lead` in `text`.
std::set<std::string> WordsAfter(const std::string& text, const std::string& lead) {
  std::set<std::string> words;
  for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
    size_t start = at + lead.size(), end = start;
    while (end < text.size() && text[end] >= 'a' && text[end] <= 'z') ++end;
    if (end > start) words.insert(text.substr(start, end - start));
  }
  return words;
}

TEST_F(BbsfileManPage, DocumentsEveryCommandAndOption) {
  CommandResult help = RunCommand({QUILLET_BBSFILE, "--help"});
  ASSERT_EQ(help.status, 0);
  const std::string man = ReadFile(std::string(QUILLET_SOURCE_DIR) + "/doc/bbsfile.1");
  ASSERT_FALSE(man.empty());
  std::set<std::string> commands = WordsAfter(help.out, "bbsfile ");
  std::set<std::string> options = WordsAfter(help.out, "--");
  // The words are read from the usage, whatever commands it has; these
  // show that the reading found them.
  EXPECT_TRUE(commands.count("check") && commands.count("preview")) << help.out;
  EXPECT_TRUE(options.count("backup") && options.count("scratch")) << help.out;
  for (const std::string& c : commands) {
    EXPECT_NE(man.find(".B " + c + " \\fI"), std::string::npos) << c;
  }
  for (const std::string& o : options) {
    EXPECT_NE(man.find("\\-\\-" + o), std::string::npos) << o;
  }
}

// The version is the program's it was built with, alone and atop the usage.
TEST_F(BbsfileManPage, VersionLineAloneAndInTheUsage) {
  const std::string line = std::string("bbsfile (") + kProgName + ")\n";
  CommandResult version = RunCommand({QUILLET_BBSFILE, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(ToolText(version.out), line);
  CommandResult help = RunCommand({QUILLET_BBSFILE, "--help"});
  EXPECT_EQ(ToolText(help.out).substr(0, line.size()), line);
  CommandResult none = RunCommand({QUILLET_BBSFILE});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(ToolText(none.err).substr(0, line.size()), line);
}

}  // namespace
}  // namespace quillet::testing
