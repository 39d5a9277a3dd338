// The manual pages tell a sysop the exit codes; they must name every code
// the program reports, with the program's own text. The README is the
// overview that points at them.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "log/fatal_exit.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

std::string Source(const std::string& name) {
  return ReadFile(std::string(QUILLET_SOURCE_DIR) + "/" + name);
}

TEST(Docs, NameEveryExitCodeWithItsText) {
  const std::string man = Source("doc/quillet.1");
  ASSERT_FALSE(man.empty());
  int texts = 0;
  for (int code = 0; code < 256; ++code) {
    std::string text(ExitCodeText(static_cast<uint16_t>(code)));
    if (text.empty()) continue;
    ++texts;
    EXPECT_NE(man.find(".B " + std::to_string(code) + "\n" + text), std::string::npos) << text;
  }
  EXPECT_EQ(texts, 43);
  for (const char* code : {"0", "99", "255"}) {
    EXPECT_NE(man.find(std::string(".B ") + code + "\n"), std::string::npos) << code;
  }
}

TEST(Docs, ReadmeOpensWithTheDemoAndTestCommands) {
  const std::string readme = Source("README.md");
  EXPECT_EQ(readme.substr(0, readme.find("\n\n", readme.find("```sh")) + 2),
            "# Quillet\n\n```sh\nscripts/demo\nscripts/test\n```\n\n");
}

// Every `man NAME` the README sends a sysop to is a page of doc/, and every
// page of doc/ is named there.
TEST(Docs, ReadmePointsAtEveryManualPage) {
  const std::string readme = Source("README.md");
  std::set<std::string> pointed, pages;
  const std::regex man("`man ([a-z-]+)`");
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), man);
       it != std::sregex_iterator(); ++it) {
    pointed.insert((*it)[1]);
  }
  for (const auto& e :
       std::filesystem::directory_iterator(std::string(QUILLET_SOURCE_DIR) + "/doc")) {
    const std::string ext = e.path().extension().string();
    if (ext.size() == 2 && ext[1] >= '1' && ext[1] <= '9') pages.insert(e.path().stem().string());
  }
  EXPECT_FALSE(pages.empty());
  EXPECT_EQ(pointed, pages);
}

// The README's quick start gives the nightly job's exit codes; each code of
// the job's page is there.
TEST(Docs, ReadmeQuickStartGivesTheNightlyJobsCodes) {
  const std::string readme = Source("README.md");
  const std::string page = Source("doc/quillet-nightly.8");
  const size_t start = readme.find("## Quick start");
  ASSERT_NE(start, std::string::npos);
  const std::string quick = readme.substr(start, readme.find("\n## ", start + 1) - start);
  const size_t codes = page.find(".SH EXIT STATUS");
  ASSERT_NE(codes, std::string::npos);
  const std::string section = page.substr(codes, page.find("\n.SH ", codes + 1) - codes);
  const std::regex item("\\.TP\n\\.B ([0-9]+)\n");
  int seen = 0;
  for (auto it = std::sregex_iterator(section.begin(), section.end(), item);
       it != std::sregex_iterator(); ++it, ++seen) {
    const std::string code = (*it)[1];
    EXPECT_TRUE(std::regex_search(quick, std::regex("(^|[ \\n])" + code + "\\s+when "))) << code;
  }
  EXPECT_GT(seen, 1);
}

}  // namespace
}  // namespace quillet::testing
