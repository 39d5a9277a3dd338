// The README and the man page tell a sysop the exit codes; they must name
// every code the program reports, with the program's own text.

#include <gtest/gtest.h>

#include <string>

#include "log/fatal_exit.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

TEST(Docs, NameEveryExitCodeWithItsText) {
  const std::string readme = ReadFile(std::string(QUILLET_SOURCE_DIR) + "/README.md");
  const std::string man = ReadFile(std::string(QUILLET_SOURCE_DIR) + "/doc/quillet.1");
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(man.empty());
  int texts = 0;
  for (int code = 0; code < 256; ++code) {
    std::string text(ExitCodeText(static_cast<uint16_t>(code)));
    if (text.empty()) continue;
    ++texts;
    EXPECT_NE(readme.find("| " + std::to_string(code) + " | \"" + text + "\""), std::string::npos)
        << text;
    EXPECT_NE(man.find(".B " + std::to_string(code) + "\n" + text), std::string::npos) << text;
  }
  EXPECT_EQ(texts, 43);
  for (const char* code : {"0", "99", "255"}) {
    EXPECT_NE(readme.find(std::string("| ") + code + " | "), std::string::npos) << code;
    EXPECT_NE(man.find(std::string(".B ") + code + "\n"), std::string::npos) << code;
  }
}

TEST(Docs, ReadmeOpensWithTheDemoAndTestCommands) {
  const std::string readme = ReadFile(std::string(QUILLET_SOURCE_DIR) + "/README.md");
  EXPECT_EQ(readme.substr(0, readme.find("\n\n", readme.find("```sh")) + 2),
            "# Quillet\n\n```sh\nscripts/demo\nscripts/test\n```\n\n");
}

}  // namespace
}  // namespace quillet::testing
