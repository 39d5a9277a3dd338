// Hostile input: user names and comments full of terminal controls, line
// ends, Ctrl-Z, NUL and high bytes; settings, CONFIG.PRO and TEMPLATE.PB of
// random bytes and odd lengths. The terminal gets no byte of data as a
// control, the log keeps one line per message, and every run ends.

#ifndef _WIN32

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/records.h"
#include "log/fatal_exit.h"
#include "platform/cp437.h"
#include "support/board_pass.h"
#include "support/crlf_lines.h"
#include "support/random_bytes.h"
#include "support/spawn.h"
#include "validate/board.h"
#include "validate/harness.h"

namespace quillet::testing {
namespace {

std::string AllHighBytes() {
  std::string s;
  for (int b = 0x80; b <= 0xFF; b += 3) s += static_cast<char>(b);
  return s;
}

// Names and comments a caller may have typed or a broken tool written.
const std::vector<std::string>& HostileTexts() {
  static const std::vector<std::string> texts = {
      "\x1b[2J\x1b[HClear",
      "Title\x1b]0;owned\x07",
      "Colour\x1b[31;1mred\x1b[0m",
      "Line\rover",
      "Line\nfeed",
      std::string("Nul\0byte", 8),
      "Stop\x1aZ",
      "Bell\x07\x08\x7f",
      "Csi\x9b"
      "2J",
      AllHighBytes(),
      std::string(255, 'N'),
      std::string(255, '\x1b'),
  };
  return texts;
}

// Every hostile text as a waiting user's name (so it is shown and logged),
// and as the comment of another waiting user.
Board HostileBoard() {
  Board b;
  b.templates = {MakeTemplate({"NEWUSER", 20, 30}, 1)};
  uint32_t seed = 0;
  for (const std::string& text : HostileTexts()) {
    b.users.push_back(MakeUser({text, 5}, seed));
    b.exts.push_back(MakeExt(seed++));
    b.users.push_back(
        MakeUser({"Plain " + std::to_string(seed), 5, "00-00-00", text.substr(0, 79)}, seed));
    b.exts.push_back(MakeExt(seed++));
  }
  return b;
}

// Runs the real program in `tree` with its output on a pseudo-terminal
// (raw, 80 x 25, TERM=xterm) and returns every byte the terminal got; its
// code (as WaitFor gives it) goes to `*code`.
std::string RunOnTerminal(const BbsTree& tree, int* code) {
  int master = -1, slave = -1;
  struct winsize size = {};
  size.ws_col = 80;
  size.ws_row = 25;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return "openpty failed";
  struct termios raw;
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  // The program gets the terminal as its standard descriptors only.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  InstallProgram(QUILLET_BINARY, tree.root());
  SpawnSpec spec = PassSpec(tree.root(), tree.systemDir());
  spec.environment = {"PATH=/usr/bin:/bin", "PROBOARD=" + tree.systemDir(), "TERM=xterm", "TZ=UTC"};
  spec.stdinFd = spec.stdoutFd = spec.stderrFd = slave;
  Process pid = Spawn(spec);
  close(slave);
  std::string out;
  char buf[4096];
  while (true) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program and its output are gone
    out.append(buf, static_cast<size_t>(n));
  }
  close(master);
  *code = WaitFor(pid);
  return out;
}

// The renderer's own vocabulary: CR, LF, ESC[K, ESC[<n>;<n>m and ESC[0m.
// Returns a description of the first byte outside it, or "".
std::string FirstStrayControl(const std::string& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    auto where = [&] {
      return "byte " + std::to_string(static_cast<int>(c)) + " at " + std::to_string(i) + ": \"" +
             out.substr(i > 20 ? i - 20 : 0, 40) + "\"";
    };
    if (c == '\r' || c == '\n') continue;
    if (c == 0x1b) {
      size_t j = i + 1;
      if (j >= out.size() || out[j] != '[') return where();
      ++j;
      size_t start = j;
      while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) ++j;
      if (j >= out.size()) return where();
      std::string params = out.substr(start, j - start);
      bool ok = (out[j] == 'K' && params.empty()) || (out[j] == 'm' && !params.empty());
      if (!ok) return where();
      i = j;
      continue;
    }
    if (c < 0x20 || c == 0x7f) return where();
    // UTF-8 of a glyph; no C1 control (U+0080 to U+009F, C2 80 to C2 9F).
    if (c == 0xc2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) < 0xa0) {
      return where();
    }
  }
  return "";
}

TEST(HostileInput, TheTerminalGetsNoControlFromData) {
  Board b = HostileBoard();
  BbsTree tree;
  Install(tree, b);
  int code = 0;
  std::string out = RunOnTerminal(tree, &code);
  // Not ended by a signal.
  ASSERT_GE(code, 0) << out;
  EXPECT_EQ(code, 0) << out;
  // The terminal renderer drew it (it alone erases to the end of a row).
  EXPECT_NE(out.find("\x1b[K"), std::string::npos);
  EXPECT_EQ(FirstStrayControl(out), "");
  // The names that fit a row are there, drawn as their glyphs.
  for (const std::string& text : HostileTexts()) {
    if (text.size() > 40) continue;
    EXPECT_NE(out.find(Cp437ToUtf8(text)), std::string::npos) << Cp437ToUtf8(text);
  }
  // Every user was validated, the hostile ones too.
  auto users = Records<UserRecord>(tree.ReadUserFile("USERS.BBS"));
  ASSERT_EQ(users.size(), b.users.size());
  for (const UserRecord& u : users) EXPECT_EQ(user::Level(u), 20);
}

TEST(HostileInput, TheLogKeepsOneLinePerMessage) {
  Board b = HostileBoard();
  BbsTree tree;
  Install(tree, b);
  auto env = tree.MakeEnv();
  ASSERT_EQ(RunProgram(*env, {"V"}).code, 0);
  std::string log = ReadFile(tree.root() + "/Q.LOG");
  ASSERT_TRUE(log.size() >= 2 && log.substr(log.size() - 2) == "\r\n")
      << "the log ends inside a line";
  std::vector<std::string> lines = CrLfLines(log);
  std::vector<std::string> validated;
  for (const std::string& line : lines) {
    for (char c : line) {
      unsigned char u = static_cast<unsigned char>(c);
      ASSERT_FALSE(u < 0x20 || u == 0x7f) << "control byte " << int(u) << " in: " << line;
    }
    if (line.empty()) continue;
    // "<mark> 05 Mar 14:03:09 QLET ..." or a trace line, starting with a blank.
    EXPECT_TRUE(line.substr(1, 21) == " 05 Mar 14:03:09 QLET" ||
                line.substr(2, 21) == "05 Mar 14:03:09 QLET ")
        << line;
    if (line[0] == '*') validated.push_back(line);
  }
  // One validation line per user, naming the user with its controls as "?".
  ASSERT_EQ(validated.size(), b.users.size());
  for (size_t i = 0; i < b.users.size(); ++i) {
    std::string name = user::Name(b.users[i]);
    for (char& c : name) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7f) c = '?';
    }
    std::string want = "* 05 Mar 14:03:09 QLET  Validated " + name + " using NEWUSER template";
    EXPECT_EQ(validated[i], want.substr(0, 255));
  }
}

// Host files and settings of random bytes.
struct Garbage {
  const char* what;
  const char* file;  // "INI", "CONFIG", "TEMPLATE", "USERS", "EXTS"
  size_t length;
  uint32_t seed;
};

TEST(HostileInput, GarbageHostFilesEndTheRunWithoutLoss) {
  const Garbage cases[] = {
      {"empty settings", "INI", 0, 1},
      {"one byte of settings", "INI", 1, 2},
      {"binary settings", "INI", 4099, 3},
      {"long binary settings", "INI", 70001, 4},
      {"settings of bracket and equal signs", "INI", 3001, 5},
      {"empty CONFIG.PRO", "CONFIG", 0, 6},
      {"short CONFIG.PRO", "CONFIG", 1999, 7},
      {"random CONFIG.PRO", "CONFIG", 2000, 8},
      {"long CONFIG.PRO", "CONFIG", 4001, 9},
      {"one byte of TEMPLATE.PB", "TEMPLATE", 1, 10},
      {"part template", "TEMPLATE", 285, 11},
      {"random templates and a part", "TEMPLATE", 286 * 40 + 7, 12},
      {"random users with a part record", "USERS", 1016 * 7 + 999, 13},
      {"random extended records, odd length", "EXTS", 711 * 3 + 5, 14},
  };
  Board b = MakeBoard(30);
  for (const Garbage& g : cases) {
    SCOPED_TRACE(g.what);
    BbsTree tree;
    Install(tree, b);
    std::string bytes = RandomBytes(g.length, g.seed);
    std::string file = g.file;
    if (g.seed == 5) {
      // Random lines of the reader's own punctuation.
      for (char& c : bytes) c = "[]=;\r\n \x1a"[static_cast<unsigned char>(c) % 8];
    }
    if (file == "CONFIG" && bytes.size() > config::kUserFilesPath) {
      // A relative user directory, so no random path can reach outside the tree.
      bytes[config::kUserFilesPath] = 'Q';
    }
    std::string usersIn = Bytes(b.users), extsIn = Bytes(b.exts);
    if (file == "INI") tree.WriteIni(bytes);
    if (file == "CONFIG") WriteFile(tree.systemDir() + "/CONFIG.PRO", bytes);
    if (file == "TEMPLATE") WriteFile(tree.systemDir() + "/TEMPLATE.PB", bytes);
    if (file == "USERS") tree.WriteUserFile("USERS.BBS", usersIn = bytes);
    if (file == "EXTS") tree.WriteUserFile("USERSPB.BBS", extsIn = bytes);
    auto env = tree.MakeEnv();
    RunResult r = RunProgram(*env, {"V"});
    EXPECT_TRUE(r.code <= 1 || !ExitCodeText(static_cast<uint16_t>(r.code)).empty()) << r.code;
    if (r.code == 0) {
      // Every record is still there: one for each user, the part copied.
      EXPECT_EQ(tree.ReadUserFile("USERS.BBS").size(), usersIn.size());
      EXPECT_GE(tree.ReadUserFile("USERSPB.BBS").size(),
                usersIn.size() / kUserRecordSize * kExtUserRecordSize);
    } else {
      // Nothing was lost: the user files, live or backup, are as they were.
      bool users =
          tree.ReadUserFile("USERS.BBS") == usersIn || tree.ReadUserFile("USERS.BAK") == usersIn;
      bool exts =
          tree.ReadUserFile("USERSPB.BBS") == extsIn || tree.ReadUserFile("USERSPB.BAK") == extsIn;
      EXPECT_TRUE(users && exts) << r.screen;
    }
  }
}

}  // namespace
}  // namespace quillet::testing

#endif  // _WIN32
