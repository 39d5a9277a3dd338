#ifndef QUILLET_VALIDATE_PASS_LOCK_H_
#define QUILLET_VALIDATE_PASS_LOCK_H_

#include <memory>
#include <string>
#include <string_view>

namespace quillet {

class File;
class Env;
struct LogChannel;

// The file in the user directory whose lock the pass holds. Only the
// operating system's lock on it counts, never the file being there: a pass
// that is killed leaves the file behind, and the system has dropped its lock.
inline constexpr std::string_view kLockName = "QUILLET.LCK";
// The level-0 line of a pass that finds the lock taken.
inline constexpr std::string_view kLockedLine = "Another pass is running on this user base";

// Takes the lock of the user base in `dir` for the pass under way and hands
// back the file that holds it. When another pass holds it, the run ends with
// 5 after a level-0 line to `log`. A user directory that is not there is
// passed over (no lock): the pass then fails at its first open, as it would
// without the lock. Other failures are fatal.
std::unique_ptr<File> LockUserBase(Env& env, LogChannel& log, const std::string& dir);
// Lets the next pass have the user base.
void UnlockUserBase(std::unique_ptr<File>& lock);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_PASS_LOCK_H_
