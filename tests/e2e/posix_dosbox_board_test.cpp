// A board laid out as DOSBox has it, made by bbsfile make --dosbox, works
// as made: check finds nothing to warn about, the preview and the real pass
// end well, and the pass validates the users the preview said it would.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

class DosBoxBoard : public CommandTest {};

// The number after "label: " in `text`, or -1.
long long Figure(const std::string& text, const std::string& label) {
  size_t at = text.find("\n" + label + ": ");
  if (at == std::string::npos) return -1;
  return std::stoll(text.substr(at + label.size() + 3));
}

TEST_F(DosBoxBoard, CheckedPreviewedAndPassedAsMade) {
  // With PROBOARD a DOS path, as the DOSBox set-up in the README has it, and
  // with none (CONFIG.PRO then comes from the current directory, C:\PB).
  for (const char* proboard : {"PROBOARD=C:\\PB", ""}) {
    SCOPED_TRACE(proboard);
    TempDir t;
    const std::string c = t / "c";
    CommandResult made = RunCommand({QUILLET_BBSFILE, "make", c, "--users", "300", "--seed", "71",
                                     "--dosbox", "--logpath", "C:\\PB\\QUILLET.LOG"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string pb = c + "/PB";
    fs::create_symlink(QUILLET_BINARY, pb + "/quillet");
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TERM=dumb"};
    if (*proboard != 0) env.push_back(proboard);

    CommandResult check = RunCommand({QUILLET_BBSFILE, "check"}, pb, &env);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("Warnings\n  (none)"), std::string::npos) << check.out;
    CommandResult preview = RunCommand({QUILLET_BBSFILE, "preview", pb, "--summary"}, "", &env);
    EXPECT_EQ(preview.status, 0) << preview.out << preview.err;
    long long validated = Figure(preview.out, "validated");
    EXPECT_GT(validated, 0) << preview.out;

    CommandResult pass = RunCommand({"./quillet", "V"}, pb, &env);
    EXPECT_EQ(pass.status, 0) << pass.out;
    CommandResult diff =
        RunCommand({QUILLET_BBSFILE, "diff", "--backup", pb + "/USERS", "--summary"});
    EXPECT_EQ(diff.status, 1) << diff.out << diff.err;
    EXPECT_EQ(Figure(diff.out, "users with differences"), validated) << diff.out;
    EXPECT_TRUE(FileExists(pb + "/QUILLET.LOG"));
    EXPECT_TRUE(FileExists(pb + "/USERS/USERS.BAK"));
  }
}

}  // namespace
}  // namespace quillet::testing
