// On POSIX systems the arguments are the bytes the program was given.

#include "platform/program_arguments.h"

namespace quillet {

ProgramArguments ReadProgramArguments(int argc, char** argv) {
  ProgramArguments a;
  if (argc > 0) a.program = argv[0];
  for (int i = 1; i < argc; ++i) a.words.emplace_back(argv[i]);
  return a;
}

}  // namespace quillet
