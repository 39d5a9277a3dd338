// bbsfile preview foresees the log as the pass will meet it: a log that the
// board's account may not make or write (a log directory of root's, a
// read-only mount) ends the preview's pass with code 1 and the same line as
// the real pass, and neither of them writes anything there.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/account_board.h"
#include "tools/preview_rig.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

class PreviewLog : public CommandTest {};

// The pass's own line about the log, from its tag on ("QLET Cannot ...").
std::string LogLine(const std::string& out) {
  for (const std::string& line : LinesStarting(out, "! ")) {
    size_t at = line.find("QLET Cannot ");
    if (at != std::string::npos) return line.substr(at);
  }
  return "";
}

// The directory of root's that the board's log is to be in, searchable by
// everyone, writable by root alone.
struct RootLogs {
  RootLogs() {
    fs::permissions(t.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  }
  TempDir t;
  std::string dir = t / "logs";
  std::string log = dir + "/q.log";
};

TEST_F(PreviewLog, ALogTheBoardsAccountMayNotWriteFailsThePreviewAsThePass) {
  if (geteuid() != 0) GTEST_SKIP() << "running as the board's account needs root";
  const struct {
    const char* name;
    bool logThere;      // a log of root's is there already
    bool givenToBoard;  // the log directory is the board account's
    int code;           // of the pass, as the preview foresees it
    const char* line;   // the beginning of the pass's line ("" none)
  } cases[] = {
      {"a new log in root's directory", false, false, 1, "QLET Cannot create "},
      {"root's log that is there", true, false, 1, "QLET Cannot open "},
      {"the account's own log directory", false, true, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RootLogs logs;
    if (c.logThere) {
      WriteFile(logs.log, "root's line\r\n");
      ASSERT_EQ(chmod(logs.log.c_str(), 0644), 0);
    }
    AccountBoard a({"--users", "30", "--seed", "8", "--logpath", logs.log});
    if (c.givenToBoard) AccountBoard::Give(logs.dir);
    DirPicture board = Picture(a.board.dir);

    CommandResult preview = RunPreview(a.board, {"--summary"});
    EXPECT_EQ(preview.status, c.code == 0 ? 0 : 2) << preview.out << preview.err;
    EXPECT_NE(preview.err.find("running with the rights of nobody"), std::string::npos)
        << preview.err;
    const std::string exitLine =
        c.code == 0 ? "exit code: 0" : "exit code: 1 (1: Invalid function number)";
    EXPECT_EQ(LinesStarting(preview.out, "exit code: "), std::vector<std::string>{exitLine})
        << preview.out;
    EXPECT_EQ(Picture(a.board.dir), board) << Changes(board, Picture(a.board.dir));
    EXPECT_EQ(FileExists(logs.log), c.logThere) << "the preview writes no log";
    if (c.logThere) {
      EXPECT_EQ(ReadFile(logs.log), "root's line\r\n");
    }

    CommandResult pass = a.board.Quillet({"V"});
    EXPECT_EQ(pass.status, c.code) << pass.out;
    const std::string line = LogLine(pass.out);
    EXPECT_EQ(line.substr(0, std::string(c.line).size()), c.line) << pass.out;
    EXPECT_EQ(LogLine(preview.out), line) << preview.out;
    if (*c.line != '\0') {
      EXPECT_NE(line.find(": access denied"), std::string::npos) << line;
      EXPECT_EQ(FileExists(logs.log), c.logThere);
    }
  }
}

// systemd's ProtectSystem=strict mounts the log's directory read-only for
// the pass: root's preview sees the pass end as it will.
TEST_F(PreviewLog, AReadOnlyMountFailsThePreviewAsThePass) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  for (bool logThere : {false, true}) {
    SCOPED_TRACE(logThere ? "a log that is there" : "a new log");
    RootLogs logs;
    if (logThere) WriteFile(logs.log, "line\r\n");
    MadeBoard b({"--users", "30", "--seed", "9", "--logpath", logs.log});
    if (mount(logs.dir.c_str(), logs.dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      GTEST_SKIP() << "cannot bind-mount here";
    }
    if (mount(nullptr, logs.dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      umount(logs.dir.c_str());
      GTEST_SKIP() << "cannot make a read-only mount here";
    }
    CommandResult preview = RunPreview(b, {"--summary"});
    CommandResult pass = b.Quillet({"V"});
    umount(logs.dir.c_str());
    EXPECT_EQ(preview.status, 2) << preview.out << preview.err;
    EXPECT_EQ(LinesStarting(preview.out, "exit code: "),
              std::vector<std::string>{"exit code: 1 (1: Invalid function number)"})
        << preview.out;
    EXPECT_EQ(pass.status, 1) << pass.out;
    const std::string line = LogLine(pass.out);
    EXPECT_EQ(line.rfind(logThere ? "QLET Cannot open " : "QLET Cannot create ", 0), 0u)
        << pass.out;
    EXPECT_NE(line.find(": read-only file system"), std::string::npos) << line;
    EXPECT_EQ(LogLine(preview.out), line) << preview.out;
    EXPECT_EQ(FileExists(logs.log), logThere);
  }
}

}  // namespace
}  // namespace quillet::testing
