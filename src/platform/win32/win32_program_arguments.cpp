// The command line from the system in UTF-16, held as UTF-8: main's argv
// went through the ANSI code page and lost what it cannot hold.

#include <windows.h>

#include <shellapi.h>

#include "platform/program_arguments.h"
#include "platform/wide_text.h"

namespace quillet {

namespace {

ProgramArguments FromArgv(int argc, char** argv) {
  ProgramArguments a;
  if (argc > 0) a.program = argv[0];
  for (int i = 1; i < argc; ++i) a.words.emplace_back(argv[i]);
  return a;
}

}  // namespace

ProgramArguments ReadProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // Only when the system cannot split its own command line: argv, which
  // is at least the words in the ANSI code page.
  if (wide == nullptr) return FromArgv(argc, argv);
  ProgramArguments a;
  if (count > 0) a.program = Utf8FromWindows(wide[0]);
  for (int i = 1; i < count; ++i) a.words.push_back(Utf8FromWindows(wide[i]));
  LocalFree(wide);
  return a;
}

}  // namespace quillet
