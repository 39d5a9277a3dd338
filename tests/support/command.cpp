// RunCommand on POSIX systems, through the shell (win32_command.cpp is the
// Windows one).

#include "support/command.h"

#include <sys/wait.h>

#include <cstdlib>

#include "support/test_env.h"

namespace quillet::testing {

bool CanRunCommands() {
  return true;
}

std::string ShellWord(const std::string& s) {
  std::string q = "'";
  // A quote inside the word closes the quoting, adds an escaped quote and opens it again: it's
  // becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>* environment) {
  TempDir capture;
  std::string cmd;
  if (!cwd.empty()) cmd += "cd " + ShellWord(cwd) + " && ";
  if (environment != nullptr) {
    // exec puts the program in the shell's place, so the status or signal that std::system reports
    // is the program's own; env -i starts it from an empty environment.
    cmd += "exec env -i";
    for (const std::string& e : *environment) {
      cmd += ' ';
      cmd += ShellWord(e);
    }
  } else {
    cmd += "exec";
  }
  for (const std::string& a : argv) {
    cmd += ' ';
    cmd += ShellWord(a);
  }
  cmd += " </dev/null >" + ShellWord(capture / "out") + " 2>" + ShellWord(capture / "err");
  CommandResult r;
  int raw = std::system(cmd.c_str());
  // raw is a wait status, not an exit code: WEXITSTATUS takes the code out of it, and a program
  // ended by a signal leaves -1.
  if (raw != -1 && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
  r.out = ReadFile(capture / "out");
  r.err = ReadFile(capture / "err");
  return r;
}

}  // namespace quillet::testing
