#ifndef QUILLET_TESTS_VALIDATE_HARNESS_H_
#define QUILLET_TESTS_VALIDATE_HARNESS_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host_dirs.h"
#include "log/log.h"
#include "platform/end.h"
#include "platform/screen_console.h"
#include "run/quillet.h"
#include "settings/ini_file.h"
#include "support/bbs_tree.h"
#include "support/crlf_lines.h"
#include "support/test_env.h"
#include "validate/pass.h"

namespace quillet::testing {

// The log file's lines as "<mark> <message>": "# Opening to read: USERS.BAK".
// The empty line in front of each run is dropped.
inline std::vector<std::string> LogMessages(const std::string& logText) {
  std::vector<std::string> out;
  for (const std::string& line : CrLfLines(logText)) {
    if (line.empty()) continue;
    // Mark and blank, "05 Mar 14:03:09 ", the tag and a blank.
    size_t tag = line.find(' ', 18);
    std::string msg = tag == std::string::npos ? std::string() : line.substr(tag + 1);
    char mark = line[0];
    if (mark != '!' && mark != '+' && !msg.empty() && msg[0] == ' ') msg.erase(0, 1);
    out.push_back(std::string(1, mark) + " " + msg);
  }
  return out;
}

// The lines of `messages` with the given mark.
inline std::vector<std::string> WithMark(const std::vector<std::string>& messages, char mark) {
  std::vector<std::string> out;
  for (const std::string& m : messages) {
    if (m[0] == mark) out.push_back(m.substr(2));
  }
  return out;
}

// The pieces of a pass over a BBS tree, for calling the pass's routines one
// by one: the log is open at `threshold` on <root>/TEST.LOG and today is
// 5 March 1996.
//
// A test that acts at one step of the pass puts its EnvWrapper between the
// pieces and the tree's environment: `wrap` makes it over the tree's, and
// every piece then works through it (`wrapper`).
struct Harness {
  using Wrap = std::function<std::unique_ptr<Env>(Env* base)>;

  explicit Harness(uint8_t threshold = 4, int width = 80, const Wrap& wrap = nullptr)
      : env(tree.MakeEnv()),
        wrapper(wrap ? wrap(env.get()) : nullptr),
        use(wrapper ? *wrapper : *env),
        con(width, 25),
        log(use, con),
        dirs(use),
        ini(use),
        pass(use, con, log, dirs, ini, end, Date{1996, 3, 5}) {
    LogInit(log, end);
    LogConfigure(log, kLogTag, threshold, kProgName);
    LogOpen(log, tree.root() + "/TEST.LOG");
  }

  // Runs `f`; the code of the RunEnd it throws, or -1 when it returns.
  template <typename F>
  int Run(F&& f) {
    try {
      f();
    } catch (const RunEnd& e) {
      return e.code;
    }
    return -1;
  }

  std::vector<std::string> Log() const { return LogMessages(ReadFile(tree.root() + "/TEST.LOG")); }

  BbsTree tree;
  std::unique_ptr<TestEnv> env;
  std::unique_ptr<Env> wrapper;  // empty when the test puts none there
  Env& use;                      // what the pieces work through
  ScreenConsole con;
  EndPath end;
  LogChannel log;
  HostDirs dirs;
  IniFile ini;
  Pass pass;
};

// A whole run of the program in-process on `env`.
struct RunResult {
  int code = 0;
  std::string screen;
};
inline RunResult RunProgram(Env& env, const std::vector<std::string>& args, int width = 80) {
  ScreenConsole con(width, 200);
  RunResult r;
  r.code = RunQuillet(env, con, args);
  r.screen = con.Text();
  return r;
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_VALIDATE_HARNESS_H_
