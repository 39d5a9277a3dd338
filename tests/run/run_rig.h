#ifndef QUILLET_TESTS_RUN_RUN_RIG_H_
#define QUILLET_TESTS_RUN_RUN_RIG_H_

#include <string>
#include <vector>

#include "host/records.h"
#include "support/bbs_tree.h"
#include "support/board.h"
#include "support/test_env.h"

namespace quillet::testing {

// A small board in a temporary directory: QUILLET.INI beside the program,
// the system directory PB with CONFIG.PRO naming PB as the user directory,
// and users that no pass validates (NoneWaiting), so a pass only copies
// them.
struct CopyOnlyBoard {
  explicit CopyOnlyBoard(const std::string& logLevel, int userCount = 2) {
    WriteFile(dir / "QUILLET.INI",
              "[GENERAL]\r\nLOGLEVEL = " + logLevel + "\r\n[PATHS]\r\nLOGPATH = Q.LOG\r\n");
    WriteConfigPro(dir / "PB", dir / "PB");
    Board records = NoneWaiting(userCount);
    users = Bytes(records.users);
    exts = Bytes(records.exts);
    WriteFile(dir / "PB/USERS.BBS", users);
    WriteFile(dir / "PB/USERSPB.BBS", exts);
  }
  std::string Log() const { return ReadFile(dir / "Q.LOG"); }
  std::string PbFile(const std::string& name) const { return ReadFile(dir / ("PB/" + name)); }

  TempDir dir;
  std::string users;
  std::string exts;
};

// The lines a run writes, at the fixed clock of the tests.
inline const std::string kAt = "05 Mar 14:03:09 QLET ";
inline std::string Milestone(const std::string& msg) {
  return "+ " + kAt + msg;
}
inline std::string Opening(const std::string& msg) {
  return "# " + kAt + " " + msg;
}
inline std::string TraceOf(const std::string& decl) {
  return "  " + kAt + " QUILLET - \"" + decl + "\"";
}
inline const std::string kNoneValidated = "Validated 0 of 0 waiting users";
inline std::vector<std::string> PassLines(bool traces) {
  std::vector<std::string> out = {Milestone("Running Validator")};
  if (traces) out.push_back(TraceOf("Procedure ValInit;"));
  for (const char* l : {"Opening to read: USERS.BAK", "Opening to write: USERS.BBS",
                        "Opening to read: USERSPB.BAK", "Opening to write: USERSPB.BBS"}) {
    out.push_back(Opening(l));
  }
  if (traces) out.push_back(TraceOf("Procedure CheckUserBase;"));
  return out;
}
// The lines of a pass that ran to its end over a board where nobody waits.
inline std::vector<std::string> EndedPassLines(bool traces) {
  std::vector<std::string> out = PassLines(traces);
  out.push_back(Milestone(kNoneValidated));
  return out;
}
inline const std::string kUsage =
    "\nSyntax:\n\nQUILLET [<V>ALIDATE]\n\n      V               Check for validation & "
    "validate\n\n";

inline std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_RUN_RUN_RIG_H_
