#ifndef QUILLET_VALIDATE_PASS_LOCK_H_
#define QUILLET_VALIDATE_PASS_LOCK_H_

#include <string>
#include <string_view>

namespace quillet {

struct Program;

// The file in the user directory whose lock the pass holds. Only the
// operating system's lock on it counts, never the file being there: a pass
// that is killed leaves the file behind, and the system has dropped its lock.
inline constexpr std::string_view kLockName = "QUILLET.LCK";

// Takes the lock of the user base in `dir` for the pass under way. When
// another pass holds it, the run ends with 5 after a level-0 line. A user
// directory that is not there is passed over: the pass then fails at its
// first open, as it would without the lock. Other failures are fatal.
void LockUserBase(Program& p, const std::string& dir);
// Lets the next pass have the user base.
void UnlockUserBase(Program& p);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_PASS_LOCK_H_
