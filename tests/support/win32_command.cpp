// RunCommand on Windows: CreateProcess with the standard handles on files,
// in place of the POSIX shell of command.cpp.

#include <windows.h>

#include "support/command.h"
#include "support/test_env.h"
#include "support/win32_inherited.h"

namespace quillet::testing {

namespace {}  // namespace

bool CanRunCommands() {
  return true;
}

// One word of a Windows command line, as the C library splits it again:
// backslashes are literal except before a quote.
std::string ShellWord(const std::string& s) {
  // An empty word must be quoted too, or it would vanish from the command line.
  if (!s.empty() && s.find_first_of(" \t\n\v\"") == std::string::npos) return s;
  std::string q = "\"";
  size_t backslashes = 0;
  for (char c : s) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the character after them is known. Before a quote they are
    // doubled and one more escapes the quote: one backslash and a quote come out as three
    // backslashes and the quote.
    q.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    q += c;
  }
  // The closing quote comes next, so trailing backslashes are doubled to keep them from escaping
  // it.
  q.append(2 * backslashes, '\\');
  return q + "\"";
}

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>* environment) {
  CommandResult r;
  TempDir capture;
  std::string line;
  for (const std::string& a : argv) line += (line.empty() ? "" : " ") + ShellWord(a);
  std::string block;
  if (environment != nullptr) {
    for (const std::string& e : *environment) block += e + '\0';
    block += '\0';
    if (environment->empty()) block += '\0';
  }
  HANDLE in = OpenInherited("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = OpenInherited(capture / "out", GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = OpenInherited(capture / "err", GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  // Wide throughout, so an argument or directory in any language arrives whole.
  std::wstring wideLine = WindowsText(line), wideBlock = WindowsText(block),
               wideCwd = WindowsText(cwd);
  BOOL started =
      CreateProcessW(nullptr, wideLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                     environment != nullptr ? wideBlock.data() : nullptr,
                     cwd.empty() ? nullptr : wideCwd.c_str(), &si, &pi);
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (started) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(pi.hProcess, &code)) r.status = static_cast<int>(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  r.out = ReadFile(capture / "out");
  r.err = ReadFile(capture / "err");
  return r;
}

}  // namespace quillet::testing
