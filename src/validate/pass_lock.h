#ifndef QUILLET_VALIDATE_PASS_LOCK_H_
#define QUILLET_VALIDATE_PASS_LOCK_H_

#include <memory>
#include <string>
#include <string_view>

#include "host/board_names.h"

namespace quillet {

class File;
class Env;
struct LogChannel;

// The file in the user directory whose lock the pass holds, kLockName
// (host/board_names.h). Only the operating system's lock on it counts,
// never the file being there: a pass that is killed leaves the file behind,
// and the system has dropped its lock.

// The level-0 line of a pass that finds the lock taken.
inline constexpr std::string_view kLockedLine = "Another pass is running on this user base";

// Ends the run with 5 after a level-0 line when the name of the lock file
// holds something no pass can lock: a symbolic link (which could lead a
// second pass to another file, or nowhere), a directory or a device. A user
// directory that is not there is passed over.
void RefuseOddLockFile(Env& env, LogChannel& log, const std::string& dir);

// Takes the lock of the user base in `dir` for the pass under way and hands
// back the file that holds it, made where it is missing with the owner and
// group of USERS.BBS. When another pass holds it, the run ends with 5 after
// a level-0 line to `log`. Only a user directory that is not there (or a
// path that leads to none) is passed over (no lock): the pass then fails at
// its first open, as it would without the lock. Any other failure to open
// or lock the file ends the run with 5 after a level-0 line naming it: a
// pass without the lock could run beside another.
std::unique_ptr<File> LockUserBase(Env& env, LogChannel& log, const std::string& dir);

// True when the name of the lock file no longer leads to the file `lock`
// holds (it was deleted, or replaced): the lock is then taken again on the
// file the name leads to now, as LockUserBase takes it, and the caller is
// to read again what it read under the old one. False while it still does,
// and when the pass holds no lock.
bool RelockIfMoved(Env& env, LogChannel& log, const std::string& dir, std::unique_ptr<File>& lock);

// Lets the next pass have the user base.
void UnlockUserBase(std::unique_ptr<File>& lock);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_PASS_LOCK_H_
