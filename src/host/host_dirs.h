#ifndef QUILLET_HOST_HOST_DIRS_H_
#define QUILLET_HOST_HOST_DIRS_H_

#include <string>

namespace quillet {

struct Program;

// The host system directory from PROBOARD, ending in a backslash, or empty
// when the variable is not set. Reads the environment on every call.
std::string SystemDir(Program& p);
// The user-file directory from CONFIG.PRO, always ending in a backslash.
// Reads the environment and CONFIG.PRO on every call; failures are fatal.
std::string UserDir(Program& p);

}  // namespace quillet

#endif  // QUILLET_HOST_HOST_DIRS_H_
