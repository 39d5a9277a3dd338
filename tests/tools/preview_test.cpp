// bbsfile preview on generated boards: what it says the pass will change is
// what a real pass on a twin of the board changes, and the board it looked
// at keeps every byte, name and modification time, however the pass ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/records.h"
#include "tools/preview_rig.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

class Preview : public CommandTest {};

// Sets the expire days of template `index` of the board's TEMPLATE.PB.
void SetExpireDays(const std::string& dir, size_t index, uint16_t days) {
  std::string bytes = ReadFile(dir + "/TEMPLATE.PB");
  ASSERT_GE(bytes.size(), (index + 1) * kTemplateRecordSize);
  TemplateRecord t;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(index * kTemplateRecordSize), t.size(),
              t.begin());
  tmpl::SetU16(t, tmpl::kExpireDays, days);
  std::copy(t.begin(), t.end(),
            bytes.begin() + static_cast<std::ptrdiff_t>(index * kTemplateRecordSize));
  WriteFile(dir + "/TEMPLATE.PB", bytes);
}

// Two boards of the same seed, given the same change: one to preview, one
// for a real pass.
struct Twins {
  Twins(const std::vector<std::string>& make,
        const std::function<void(const std::string& dir)>& change)
      : looked(make), real(make) {
    if (change) {
      change(looked.dir);
      change(real.dir);
    }
  }
  // The preview of `looked`, held to leaving it as it was.
  CommandResult Preview() const {
    DirPicture before = Picture(looked.dir);
    CommandResult r = RunPreview(looked);
    EXPECT_EQ(Picture(looked.dir), before) << Changes(before, Picture(looked.dir));
    return r;
  }
  MadeBoard looked, real;
};

// `make` with the user directory named through a [DRIVES] letter, where
// the letters are the settings' (Windows' drive letters are its own).
std::vector<std::string> WithDrive(std::vector<std::string> make) {
#ifndef _WIN32
  make.insert(make.end(), {"--drive", "C"});
#endif
  return make;
}

struct BoardCase {
  const char* name;
  std::vector<std::string> make;
  std::function<void(const std::string& dir)> tweak;  // applied to both twins
  const char* reason;  // the summary line that counts the users left waiting, or ""
};

// The preview of a board against a real pass on its twin (the same seed).
TEST_F(Preview, ListsWhatARealPassChangesAndLeavesTheBoardAsItWas) {
  const BoardCase cases[] = {
      {"validates", {"--users", "300", "--seed", "11"}, nullptr, ""},
      {"no entry",
       {"--users", "200", "--seed", "12", "--valpath", "0"},
       nullptr,
       "  no VALPATH entry for their level"},
      {"no template",
       {"--users", "200", "--seed", "13", "--templates", "0", "--valpath", "2"},
       nullptr,
       "  template not found"},
      {"zero days",
       {"--users", "200", "--seed", "14", "--templates", "1", "--valpath", "1"},
       [](const std::string& dir) { SetExpireDays(dir, 0, 0); },
       "  template with 0 expire days"},
      {"log in the board, drive letter",
       WithDrive({"--users", "150", "--seed", "15", "--logpath", "QUILLET.LOG", "--loglevel", "6"}),
       [](const std::string& dir) { WriteFile(dir + "/QUILLET.LOG", "\r\nan older run\r\n\x1A"); },
       ""},
  };
  for (const BoardCase& c : cases) {
    SCOPED_TRACE(c.name);
    Twins t(c.make, c.tweak);
    CommandResult preview = t.Preview();
    ASSERT_EQ(preview.status, 0) << preview.out << preview.err;
    CommandResult pass = t.real.Quillet({"V"});
    ASSERT_EQ(pass.status, 0) << pass.out;
    CommandResult diff = t.real.Bbsfile({"diff", "--backup", t.real.dir});
    ASSERT_LE(diff.status, 1) << diff.err;

    // Field by field, user by user, as diff shows them.
    EXPECT_EQ(LinesStarting(preview.out, "user "), LinesStarting(diff.out, "user "));
    EXPECT_EQ(Figure(preview.out, "users with differences"),
              Figure(diff.out, "users with differences"));
    EXPECT_EQ(Figure(preview.out, "validated"), Figure(diff.out, "users with differences"));
    EXPECT_EQ(Figure(preview.out, "bytes differing outside the named fields"), 0);
    // The pass's own lines are there, and its end.
    EXPECT_EQ(LinesStarting(preview.out, "#").size(), LinesStarting(pass.out, "#").size());
    EXPECT_EQ(LinesStarting(preview.out, "exit code: "), std::vector<std::string>{"exit code: 0"});
    if (*c.reason != 0) {
      EXPECT_GT(Figure(preview.out, c.reason), 0) << preview.out;
      EXPECT_EQ(Figure(preview.out, c.reason), Figure(preview.out, "left waiting"));
      EXPECT_EQ(Figure(preview.out, "validated"), 0);
    } else {
      EXPECT_EQ(Figure(preview.out, "left waiting"), 0);
    }
  }
}

// With --summary only the counts and the end are shown.
TEST_F(Preview, SummaryLeavesOutTheLinesOfUsers) {
  MadeBoard b({"--users", "50", "--seed", "21"});
  CommandResult r = RunPreview(b, {"--summary"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(LinesStarting(r.out, "user ").empty()) << r.out;
  EXPECT_TRUE(LinesStarting(r.out, "#").empty()) << r.out;
  EXPECT_GT(Figure(r.out, "validated"), 0);
  EXPECT_EQ(Figure(r.out, "users looked at"), 50);
}

// --date is the day the pass runs on: the expiry dates count from it.
TEST_F(Preview, DateSetsTheDayOfThePass) {
  MadeBoard b({"--users", "40", "--seed", "22", "--templates", "1", "--valpath", "1"});
  CommandResult r = RunPreview(b, {"--date", "2027-02-01"});
  ASSERT_EQ(r.status, 0) << r.err;
  // NEWUSER gives 30 days.
  std::vector<std::string> dates = LinesStarting(r.out, "user ");
  size_t expiry = 0;
  for (const std::string& line : dates) {
    if (line.find("): expiry ") == std::string::npos) continue;
    ++expiry;
    EXPECT_NE(line.find("\"00-00-00\" -> \"03-03-27\""), std::string::npos) << line;
  }
  EXPECT_GT(expiry, 0u);
  for (const char* bad : {"2027-02-30", "2027-13-01", "27-02-01", "2027-2-1x"}) {
    CommandResult refused = RunPreview(b, {"--date", bad});
    EXPECT_EQ(refused.status, 3) << bad;
    EXPECT_NE(refused.err.find("--date"), std::string::npos) << refused.err;
  }
}

struct FailureCase {
  const char* name;
  std::function<void(const std::string& dir)> spoil;
  int code;
};

// A pass that fails part-way: the preview reports the code and the report
// a real pass on the twin ends with, and the board is as it was.
TEST_F(Preview, FailingPassIsReportedAndChangesNothing) {
  const FailureCase cases[] = {
      {"QUILLET.INI missing", [](const std::string& dir) { fs::remove(dir + "/QUILLET.INI"); }, 2},
      {"TEMPLATE.PB missing", [](const std::string& dir) { fs::remove(dir + "/TEMPLATE.PB"); }, 2},
      {"CONFIG.PRO missing", [](const std::string& dir) { fs::remove(dir + "/CONFIG.PRO"); }, 2},
      {"USERS.BBS read-only",
       [](const std::string& dir) {
         fs::permissions(dir + "/USERS.BBS", fs::perms::owner_read | fs::perms::group_read);
       },
       5},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> make = {"--users", "120", "--seed", "31", "--logpath", "QUILLET.LOG"};
    Twins t(make, c.spoil);
    CommandResult preview = t.Preview();
    EXPECT_EQ(preview.status, 2) << preview.out << preview.err;
    CommandResult pass = t.real.Quillet({"V"});
    EXPECT_EQ(pass.status, c.code);
    std::vector<std::string> end = LinesStarting(preview.out, "exit code: ");
    ASSERT_EQ(end.size(), 1u) << preview.out;
    EXPECT_EQ(std::stoi(end[0].substr(11)), c.code);
    // The report closes the output, as the pass's own console shows it.
    std::vector<std::string> fatal = LinesStarting(pass.out, "! ");
    ASSERT_FALSE(fatal.empty());
    EXPECT_NE(preview.out.find(fatal.back().substr(18)), std::string::npos) << fatal.back() << "\n"
                                                                            << preview.out;
    EXPECT_TRUE(LinesStarting(preview.out, "user ").empty());
  }
}

// The QUILLET.INI read at start is the one beside the program the event
// starts; the one of each lookup is the board directory's. A relative
// --program is taken from the current directory, never from DIR.
TEST_F(Preview, ProgramPathChoosesTheSettingsReadAtStart) {
  MadeBoard b({"--users", "60", "--seed", "42"});
  fs::create_directories(b.t / "bin");
  fs::rename(b.dir + "/QUILLET.INI", b.t / "bin/QUILLET.INI");
  const std::string deeper = b.t / "a/b";
  fs::create_directories(deeper);
  // Read at start, the settings get past the log's opening; missing there,
  // the run ends before anything is logged.
  const std::string found = "Last LOG-message was: Opening to read: QUILLET.INI";
  const std::string missing = "Last LOG-message was: Initialized LOG system";
  const std::string noFile = "exit code: 2 (2: File not found)";
  const std::string noDir = "exit code: 3 (3: Path not found)";
  const struct {
    std::vector<std::string> options;
    std::string cwd;
    const std::string& exit;
    const std::string& last;  // the last log message the report quotes
  } cases[] = {
      {{}, "", noFile, missing},
      {{"--program", "../bin/quillet"}, b.dir, noFile, found},
      {{"--program", "bin/quillet"}, b.t.path(), noFile, found},
      // From DIR this would name bin/quillet; from a/b it names a/bin,
      // which is not there.
      {{"--program", "../bin/quillet"}, deeper, noDir, missing},
      {{"--program", b.t / "bin/quillet"}, "", noFile, found},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.options.empty() ? "" : c.options[1]) + " from " + c.cwd);
    CommandResult r = RunPreview(b, c.options, c.cwd);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(LinesStarting(r.out, "exit code: "), std::vector<std::string>{c.exit});
    EXPECT_NE(r.out.find(c.last), std::string::npos) << r.out;
  }
}

// The preview leaves nothing of its own behind: its scratch directory goes.
TEST_F(Preview, RemovesItsScratchDirectory) {
  MadeBoard b({"--users", "30", "--seed", "41"});
  TempDir scratch;
  CommandResult r = RunPreview(b, {"--scratch", scratch.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_empty(scratch.path()));
  CommandResult inside = RunPreview(b, {"--scratch", b.dir});
  EXPECT_EQ(inside.status, 3);
  EXPECT_NE(inside.err.find("scratch"), std::string::npos) << inside.err;
}

}  // namespace
}  // namespace quillet::testing
