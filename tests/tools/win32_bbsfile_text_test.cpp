// bbsfile.exe started as cmd starts it: its words reach it whole in any
// language, and what it writes to a file or a pipe is in the console's
// code page with CR LF, where its console shows the characters themselves.

#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <iostream>
#include <memory>
#include <streambuf>
#include <string>

#include "bbsfile/progress.h"
#include "platform/win32_text_stream.h"
#include "run/quillet.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

struct Ran {
  DWORD status = 0xFFFF;
  std::string out;
  std::string err;
};

HANDLE Inherited(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// bbsfile.exe with the command line `words` after its name, as UTF-16 the
// way cmd hands it over, its output and errors to files.
Ran RunBbsfile(const std::wstring& words) {
  TempDir t;
  const std::string program = QUILLET_BBSFILE;
  std::wstring line = L"\"" + std::wstring(program.begin(), program.end()) + L"\" " + words;
  const std::string out = t / "out", err = t / "err";
  HANDLE in = Inherited(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE o = Inherited(std::wstring(out.begin(), out.end()), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE e = Inherited(std::wstring(err.begin(), err.end()), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = o;
  si.hStdError = e;
  PROCESS_INFORMATION pi{};
  BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(in);
  CloseHandle(o);
  CloseHandle(e);
  Ran r;
  EXPECT_TRUE(started) << GetLastError();
  if (started) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, &r.status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

// The console's output code page for one test, given back after it; the
// program started inherits the console and so the code page.
class ConsoleCodePage {
 public:
  explicit ConsoleCodePage(UINT cp) : before_(GetConsoleOutputCP()) {
    set_ = before_ != 0 && SetConsoleOutputCP(cp) && GetConsoleOutputCP() == cp;
  }
  ~ConsoleCodePage() {
    if (before_ != 0) SetConsoleOutputCP(before_);
  }
  ConsoleCodePage(const ConsoleCodePage&) = delete;
  ConsoleCodePage& operator=(const ConsoleCodePage&) = delete;
  bool Set() const { return set_; }

 private:
  UINT before_;
  bool set_ = false;
};

TEST(Win32BbsfileText, AFileGetsLinesEndingInCrLf) {
  Ran r = RunBbsfile(L"--version");
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.out, std::string("bbsfile (") + kProgName + ")\r\n");
  EXPECT_EQ(r.err, "");
}

// A word the ANSI code page cannot hold arrives whole, and comes back in
// the console's code page: the unknown command's line names it.
TEST(Win32BbsfileText, AWordInAnyLanguageArrivesWholeAndIsWrittenInTheConsolesCodePage) {
  struct Case {
    UINT codePage;
    std::wstring word;
    std::string shown;
  };
  const Case cases[] = {
      {CP_UTF8, L"\u0414\u043E\u0441\u043A\u0430", "\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0"},
      {866, L"\u0414\u043E\u0441\u043A\u0430", "\x84\xAE\xE1\xAA\xA0"},
      {437, L"M\u00FCller\u2500\u0414\u043E\u0441\u043A\u0430", "M\x81ller\xC4?????"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    ConsoleCodePage cp(c.codePage);
    if (!cp.Set()) GTEST_SKIP() << "no console whose code page can be set to " << c.codePage;
    Ran r = RunBbsfile(L"\"" + c.word + L"\"");
    EXPECT_EQ(r.status, 2u);
    EXPECT_EQ(r.out, "");
    const std::string first = "bbsfile: unknown command " + c.shown + "\r\n";
    EXPECT_EQ(r.err.substr(0, first.size()), first);
  }
}

// The progress line goes through the standard error's text stream, so a
// console shows its characters and each "\r" draws it over from the start.
TEST(Win32BbsfileText, TheProgressLineIsDrawnOverOnAConsole) {
  HANDLE screen =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) {
    GTEST_SKIP() << "no console (under Wine: run with a terminal on standard input)";
  }
  DWORD n = 0;
  FillConsoleOutputCharacterW(screen, L' ', static_cast<DWORD>(info.dwSize.X), COORD{0, 0}, &n);
  SetConsoleCursorPosition(screen, COORD{0, 0});
  std::unique_ptr<std::streambuf> stream = NewWin32TextStream(screen, 1252);
  std::streambuf* before = std::cerr.rdbuf(stream.get());
  bbsfile::ProgressTerminal& terminal = bbsfile::StandardErrorTerminal();
  terminal.Write("\rbbsfile: reading M\xC3\xBCller 1 of 900 (0%)");
  terminal.Write("\rbbsfile: reading M\xC3\xBCller 900 of 900 (100%)");
  std::cerr.rdbuf(before);
  std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
  ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), COORD{0, 0}, &n);
  row.resize(n);
  row.erase(row.find_last_not_of(L' ') + 1);
  EXPECT_EQ(row, L"bbsfile: reading M\u00FCller 900 of 900 (100%)");
  CloseHandle(screen);
}

}  // namespace
}  // namespace quillet::testing

#endif  // _WIN32
