// Spawn and friends on Windows: CreateProcess with the standard handles on
// files, in place of the fork and exec of spawn.cpp.

#include <windows.h>

#include "support/command.h"
#include "support/spawn.h"
#include "support/win32_inherited.h"

namespace quillet::testing {

namespace {

// TerminateProcess ends a process on the spot, as SIGKILL does, with this code.
constexpr DWORD kKillCode = 0xDEAD;

// The code of a process that has ended; its handle is closed.
int CodeOf(HANDLE process) {
  DWORD code = 0;
  BOOL got = GetExitCodeProcess(process, &code);
  CloseHandle(process);
  if (!got) return -1000;
  return code == kKillCode ? kKilled : static_cast<int>(code);
}

}  // namespace

Process Spawn(const SpawnSpec& spec) {
  if (spec.argv.empty()) return nullptr;
  std::string line;
  for (const std::string& a : spec.argv) line += (line.empty() ? "" : " ") + ShellWord(a);
  std::string block;
  for (const std::string& e : spec.environment) block += e + '\0';
  block += '\0';
  if (spec.environment.empty()) block += '\0';
  HANDLE in = OpenInherited("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = OpenInherited(spec.output.empty() ? "NUL" : spec.output, GENERIC_WRITE,
                             spec.output.empty() ? OPEN_EXISTING : CREATE_ALWAYS);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  // Wide throughout, so an argument or directory in any language arrives whole.
  std::wstring program = WindowsText(spec.argv[0]), wideLine = WindowsText(line),
               wideBlock = WindowsText(block), wideCwd = WindowsText(spec.cwd);
  BOOL started = CreateProcessW(program.c_str(), wideLine.data(), nullptr, nullptr, TRUE,
                                CREATE_UNICODE_ENVIRONMENT, wideBlock.data(),
                                spec.cwd.empty() ? nullptr : wideCwd.c_str(), &si, &pi);
  CloseHandle(in);
  CloseHandle(out);
  if (!started) return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

int WaitFor(Process process) {
  if (process == nullptr) return -1000;
  WaitForSingleObject(process, INFINITE);
  return CodeOf(process);
}

bool Ended(Process process, int* code) {
  if (process == nullptr) {
    *code = -1000;
    return true;
  }
  if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) return false;
  *code = CodeOf(process);
  return true;
}

void Kill(Process process) {
  if (process != nullptr) TerminateProcess(process, kKillCode);
}

}  // namespace quillet::testing
