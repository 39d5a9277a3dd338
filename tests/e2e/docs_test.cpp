// The manual pages tell a sysop the exit codes; they must name every code
// the program reports, with the program's own text. The README is the
// overview that points at them.

#include <gtest/gtest.h>

#include <filesystem>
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
  // "`man NAME`", NAME of lower-case letters and hyphens.
  for (size_t at = readme.find("`man "); at != std::string::npos;
       at = readme.find("`man ", at + 1)) {
    const size_t from = at + 5;
    const size_t end = readme.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", from);
    if (end != std::string::npos && end > from && readme[end] == '`') {
      pointed.insert(readme.substr(from, end - from));
    }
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
  // Each item ".TP\n.B CODE\n"; the quick start says "CODE when".
  int seen = 0;
  const std::string item = ".TP\n.B ";
  for (size_t at = section.find(item); at != std::string::npos; at = section.find(item, at + 1)) {
    const size_t from = at + item.size();
    const size_t end = section.find_first_not_of("0123456789", from);
    if (end == std::string::npos || end == from || section[end] != '\n') continue;
    const std::string code = section.substr(from, end - from);
    ++seen;
    bool said = false;
    for (const char* before : {" ", "\n"}) {
      for (const char* blank : {" ", "\n"}) {
        said = said || quick.find(before + code + blank + "when ") != std::string::npos;
      }
    }
    EXPECT_TRUE(said) << code;
  }
  EXPECT_GT(seen, 1);
}

}  // namespace
}  // namespace quillet::testing
