// The layering check of scripts/test, run on small trees of its own: it must
// let every downward include through and name each one that is not.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

class CheckLayersTest : public CommandTest {
 protected:
  // Runs the check on a tree holding only `path` with `content`.
  CommandResult Check(const std::string& path, const std::string& content) {
    TempDir tree;
    WriteFile(tree / path, content);
    return RunCommand(
        {"bash", std::string(QUILLET_SOURCE_DIR) + "/scripts/check-layers", tree.path()});
  }
};

TEST_F(CheckLayersTest, PassesDownwardIncludesAndNamesEveryOther) {
  struct Case {
    const char* path;
    const char* content;
    bool passes;
  };
  const Case cases[] = {
      {"src/host/readers.cpp", "#include \"platform/env.h\"\n", true},
      {"src/validate/pass.cpp", "#include \"host/readers.h\"\n#include \"log/log.h\"\n", true},
      {"src/run/quillet.cpp", "#include \"run/program.h\"\n#include \"validate/pass.h\"\n", true},
      {"src/host/flags.cpp", "#include \"log/trace.h\"\n", true},
      {"src/console/title_box.cpp", "#include \"log/trace.h\"\n", true},
      {"src/log/log.cpp", "#include \"log/fatal_exit.h\"\n#include \"fatal_exit.h\"\n", true},
      {"tests/run/run_test.cpp", "#include \"run/quillet.h\"\n", true},
      {"src/platform/posix/posix_env.cpp", "#include \"platform/posix/posix_rights.h\"\n", true},
      {"src/platform/win32/win32_env.cpp", "#include \"platform/win32_failure.h\"\n", true},
      // Up the layers.
      {"src/platform/env.cpp", "#include \"host/records.h\"\n", false},
      {"src/platform/posix/posix_env.cpp", "#include \"host/records.h\"\n", false},
      {"src/host/readers.cpp", "#include \"validate/pass.h\"\n", false},
      {"src/log/log.cpp", "  #  include \"run/init.h\"\n", false},
      {"src/validate/pass.cpp", "#include \"run/program.h\"\n", false},
      // Across the middle floor, other than the two trace arrows.
      {"src/log/log.cpp", "#include \"host/flags.h\"\n", false},
      {"src/settings/settings.cpp", "#include \"log/log.h\"\n", false},
      {"src/host/readers.cpp", "#include \"settings/ini_file.h\"\n", false},
      // A system's own headers outside its folder.
      {"src/run/main.cpp", "#include \"platform/posix/posix_rights.h\"\n", false},
      {"src/platform/console.cpp", "#include \"platform/win32/win32_console.h\"\n", false},
      {"src/platform/win32/win32_env.cpp", "#include \"platform/posix/posix_rights.h\"\n", false},
      {"tests/platform/posix_env_test.cpp", "#include \"platform/posix/posix_rights.h\"\n", false},
      {"tools/bbsfile/account.cpp", "#include \"platform/posix/posix_rights.h\"\n", false},
      // The whole program outside src/run/.
      {"tests/validate/harness.h", "#include \"run/program.h\"\n", false},
      {"src/validate/pass.h", "struct Program;\n", false},
      {"src/host/readers.h", "void OpenUserFile(Program& p);\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + ": " + c.content);
    CommandResult r = Check(c.path, c.content);
    EXPECT_EQ(r.status, c.passes ? 0 : 1) << r.err;
    if (!c.passes) {
      EXPECT_NE(r.err.find(c.path), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace quillet::testing
