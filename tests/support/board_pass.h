#ifndef QUILLET_TESTS_SUPPORT_BOARD_PASS_H_
#define QUILLET_TESTS_SUPPORT_BOARD_PASS_H_

// The real program's pass started in the background on a board, as a
// sysop's nightly event starts it, and watched while it runs.

#include <cstdint>
#include <string>

#include "support/spawn.h"

namespace quillet::testing {

// Puts the program `binary` in the board directory `dir` as a sysop does: a
// link to it (Windows gives plain users no links: a copy there), unless it
// is there already.
void InstallProgram(const std::string& binary, const std::string& dir);

// `quillet V` by the program InstallProgram put in `dir`, started from
// `dir`, with PROBOARD naming `proboard` and nothing else of the test's
// environment; its console goes to `output` (the null device when empty).
SpawnSpec PassSpec(const std::string& dir, const std::string& proboard,
                   const std::string& output = "");

// Waits until the pass has renamed the user files in `userDir` and written
// `bytes` of its new USERS.BBS there: true, with the pass still running.
// False when it ended first, with its code (as WaitFor gives it) in `*code`.
bool WaitForProgress(Process pass, const std::string& userDir, uint64_t bytes, int* code);

// The date a pass started by PassSpec takes as today, as a number: UTC on
// POSIX systems (it runs with TZ=UTC), Windows' local time there.
int Today();

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_BOARD_PASS_H_
