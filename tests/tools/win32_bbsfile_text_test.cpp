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
#include <vector>

#include "bbsfile/progress.h"
#include "platform/win32_text_stream.h"
#include "run/quillet.h"
#include "support/command.h"
#include "support/test_env.h"
#include "support/win32_screen.h"

namespace quillet::testing {
namespace {

// bbsfile.exe with `words` after its name, started by the wide calls as
// cmd starts it, its output and errors to files.
CommandResult RunBbsfile(const std::vector<std::string>& words) {
  std::vector<std::string> argv = {QUILLET_BBSFILE};
  argv.insert(argv.end(), words.begin(), words.end());
  return RunCommand(argv);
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
  CommandResult r = RunBbsfile({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("bbsfile (") + kProgName + ")\r\n");
  EXPECT_EQ(r.err, "");
}

// A word the ANSI code page cannot hold arrives whole, and comes back in
// the console's code page: the unknown command's line names it.
const std::string kDoska = "\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0";

TEST(Win32BbsfileText, AWordInAnyLanguageArrivesWholeAndIsWrittenInTheConsolesCodePage) {
  struct Case {
    UINT codePage;
    std::string word;  // UTF-8
    std::string shown;
  };
  const Case cases[] = {
      {CP_UTF8, kDoska, kDoska},
      {866, kDoska, "\x84\xAE\xE1\xAA\xA0"},
      {437, "M\xC3\xBCller\xE2\x94\x80" + kDoska, "M\x81ller\xC4?????"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    ConsoleCodePage cp(c.codePage);
    if (!cp.Set()) GTEST_SKIP() << "no console whose code page can be set to " << c.codePage;
    CommandResult r = RunBbsfile({c.word});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::string first = "bbsfile: unknown command " + c.shown + "\r\n";
    EXPECT_EQ(r.err.substr(0, first.size()), first);
  }
}

// The progress line goes through the standard error's text stream, so a
// console shows its characters and each "\r" draws it over from the start.
TEST(Win32BbsfileText, TheProgressLineIsDrawnOverOnAConsole) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  HANDLE screen = NewBlankScreen(&info);
  if (screen == INVALID_HANDLE_VALUE) GTEST_SKIP() << kNoConsole;
  DWORD n = 0;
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
