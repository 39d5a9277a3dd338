#ifndef QUILLET_TOOLS_BBSFILE_PROGRAM_PATH_H_
#define QUILLET_TOOLS_BBSFILE_PROGRAM_PATH_H_

// The program a command means: its file name in a board's directory, the
// path it is started by and the directory it is started in.

#include <string>

#include "args.h"

namespace quillet::bbsfile {

// The program's file name, as a board's directory holds it.
#ifdef _WIN32
inline constexpr const char* kProgramFile = "quillet.exe";
#else
inline constexpr const char* kProgramFile = "quillet";
#endif

// The path the program is started by, as the shell would hand it over: a
// --program path from the current directory, a bare name searched in PATH;
// without the option, `dir`'s own link where there is one, else the name.
// On Windows a bare name is searched as cmd searches it (`dir`, then each
// directory of PATH, with the extensions of PATHEXT) and the path found is
// given, with `*searched` set when it lies outside `dir`.
std::string ProgramArg(const ParsedArgs& a, const std::string& dir, bool* searched = nullptr);
// DIR as an absolute path without a separator at its end (but a root's).
std::string WorkDirOf(const std::string& dir);
// `path` without the separators at its end; a root (`/`, `C:\`,
// `\\server\share\`) keeps its own.
std::string WithoutEndSeparator(std::string path);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_PROGRAM_PATH_H_
