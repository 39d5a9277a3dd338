// Each program's manual page and its own usage text name the same command
// line: every synopsis line of the usage is in the page's synopsis, the
// same commands, the same options for each, and every option the page
// lists has an item that describes it. An option the page has and the
// usage does not (a --help the usage leaves unsaid) must be one the
// program answers by itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/man_page.h"
#include "support/command.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

class ManPageAndUsage : public CommandTest {};

std::string Joined(const std::set<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return "{" + text + "}";
}

// Whether `line` of a usage is in the page's synopsis: the same, or the
// page marks it as repeatable.
bool InSynopsis(const std::string& line, const CommandLine& page) {
  return std::any_of(page.lines.begin(), page.lines.end(),
                     [&](const std::string& l) { return l == line || l == line + " ..."; });
}

// `program` run with `usageArgs` prints its usage; `page` is its manual
// page in doc/.
void ExpectPageMatchesUsage(const std::string& program, const std::string& path,
                            const std::vector<std::string>& usageArgs, const std::string& page) {
  std::vector<std::string> argv = {path};
  argv.insert(argv.end(), usageArgs.begin(), usageArgs.end());
  TempDir t;
  CommandResult help = RunCommand(argv, t.path());
  ASSERT_EQ(help.status, 0) << help.out << help.err;
  const std::string source = ReadFile(std::string(QUILLET_SOURCE_DIR) + "/doc/" + page);
  ASSERT_FALSE(source.empty()) << page;

  const CommandLine usage = ParseUsage(help.out, program);
  const ManPage man = ParseManPage(source, program);
  ASSERT_FALSE(usage.lines.empty()) << help.out;
  ASSERT_FALSE(man.synopsis.lines.empty()) << source;

  std::string synopsis;
  for (const std::string& l : man.synopsis.lines) synopsis += "  " + l + "\n";
  for (const std::string& line : usage.lines) {
    EXPECT_TRUE(InSynopsis(line, man.synopsis))
        << page << " has no synopsis line\n  " << line << "\nbut\n"
        << synopsis;
  }
  EXPECT_EQ(Joined(man.synopsis.commands), Joined(usage.commands)) << page;

  std::set<std::string> commands = {""};
  for (const auto& [command, options] : usage.options) commands.insert(command);
  for (const auto& [command, options] : man.synopsis.options) commands.insert(command);
  for (const std::string& command : commands) {
    SCOPED_TRACE(command.empty() ? program : program + " " + command);
    const std::set<std::string> said =
        usage.options.count(command) ? usage.options.at(command) : std::set<std::string>{};
    const std::set<std::string> listed = man.synopsis.options.count(command)
                                             ? man.synopsis.options.at(command)
                                             : std::set<std::string>{};
    const std::set<std::string> described =
        man.described.count(command) ? man.described.at(command) : std::set<std::string>{};
    for (const std::string& o : said) {
      EXPECT_TRUE(listed.count(o)) << o << " is in the usage, not in the synopsis of " << page;
    }
    for (const std::string& o : listed) {
      EXPECT_TRUE(described.count(o)) << o << " has no item in " << page;
      if (said.count(o)) continue;
      if (!command.empty()) {
        ADD_FAILURE() << o << " is in the synopsis of " << page << ", not in the usage";
        continue;
      }
      // The usage leaves it unsaid: the program must answer it alone.
      CommandResult alone = RunCommand({path, o}, t.path());
      EXPECT_EQ(alone.status, 0) << o << " is in " << page
                                 << " but neither in the usage nor answered:\n"
                                 << alone.out << alone.err;
      EXPECT_FALSE(alone.out.empty()) << o;
    }
    for (const std::string& o : described) {
      EXPECT_TRUE(listed.count(o)) << o << " is described in " << page << ", not in its synopsis";
    }
  }
}

TEST_F(ManPageAndUsage, Quillet) {
  ExpectPageMatchesUsage("quillet", QUILLET_BINARY, {"--help"}, "quillet.1");
}

TEST_F(ManPageAndUsage, Bbsfile) {
  ExpectPageMatchesUsage("bbsfile", QUILLET_BBSFILE, {"--help"}, "bbsfile.1");
}

TEST_F(ManPageAndUsage, NightlyJob) {
  const std::string job = std::string(QUILLET_BINARY_DIR) + "/tools/nightly/nightly";
  if (!std::filesystem::exists(job)) GTEST_SKIP() << "no nightly job built at " << job;
  ExpectPageMatchesUsage("nightly", job, {"--help"}, "quillet-nightly.8");
}

// The parsers themselves, on the shapes the pages and usages take: a fault
// here would let the comparison above pass on nothing.
TEST(ManPageParser, ReadsSynopsisItemsAndUsage) {
  const ManPage man = ParseManPage(
      ".SH SYNOPSIS\n.B tool make\n.I DIR\n.RB [ \\-\\-seed\n.IR S ]\n.br\n"
      ".B tool \\-\\-help\n.SH COMMANDS\n.TP\n.B make \\fIDIR\\fP\n.RS\n.TP\n"
      ".BI \\-\\-seed \" S\"\nThe seed.\n.RE\n.TP\n.BR \\-\\-help \", \" \\-h\nHelp.\n"
      ".SH EXAMPLES\n.TP\n.B \\-\\-not\\-an\\-item\n",
      "tool");
  EXPECT_EQ(man.synopsis.lines, (std::vector<std::string>{"make DIR [--seed S]", "--help"}));
  EXPECT_EQ(Joined(man.synopsis.commands), "{make}");
  EXPECT_EQ(Joined(man.synopsis.options.at("make")), "{--seed}");
  EXPECT_EQ(Joined(man.described.at("make")), "{--seed}");
  EXPECT_EQ(Joined(man.described.at("")), "{--help -h}");

  const CommandLine usage = ParseUsage(
      "tool (Tool v1)\nUsage:\n  tool make DIR\n             [--seed S]\n      Makes one;"
      " see --other.\n      --force it\n  TOOL [<V>ALIDATE]\n  --verbose  says more\n",
      "tool");
  EXPECT_EQ(usage.lines, (std::vector<std::string>{"make DIR [--seed S]", "[V[ALIDATE]]"}));
  EXPECT_EQ(Joined(usage.options.at("make")), "{--force --seed}");
  EXPECT_EQ(Joined(usage.options.at("")), "{--verbose}");
  EXPECT_EQ(Joined(OptionsIn("a YYYY-MM-DD [--x-y] -h,--z|-q quillet-nightly")),
            "{--x-y --z -h -q}");
}

}  // namespace
}  // namespace quillet::testing
