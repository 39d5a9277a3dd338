#ifndef QUILLET_PLATFORM_PROGRAM_ARGUMENTS_H_
#define QUILLET_PLATFORM_PROGRAM_ARGUMENTS_H_

// A program's command line as the program holds text. On Windows main's
// argv is in the ANSI code page, which loses every character outside it (a
// Cyrillic directory arrives as "?????"), so there the command line is
// taken from the system in UTF-16 and held as UTF-8. Elsewhere argv is the
// bytes the program was given.

#include <string>
#include <vector>

namespace quillet {

struct ProgramArguments {
  std::string program;             // the path the program was started by
  std::vector<std::string> words;  // the arguments after it
};

// main's `argc` and `argv`, as the program holds them.
ProgramArguments ReadProgramArguments(int argc, char** argv);

}  // namespace quillet

#endif  // QUILLET_PLATFORM_PROGRAM_ARGUMENTS_H_
