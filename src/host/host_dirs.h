#ifndef QUILLET_HOST_HOST_DIRS_H_
#define QUILLET_HOST_HOST_DIRS_H_

#include <string>

#include "platform/env.h"

namespace quillet {

// The host's two directories, found through the file layer afresh at every
// call: nothing of them is kept between two uses.
class HostDirs {
 public:
  explicit HostDirs(Env& env) : env_(env) {}

  // The host system directory from PROBOARD, ending in a backslash, or empty
  // when the variable is not set. Reads the environment on every call.
  std::string SystemDir() const;
  // The user-file directory from CONFIG.PRO, always ending in a backslash.
  // Reads the environment and CONFIG.PRO on every call; failures are fatal.
  std::string UserDir() const;
  // The same, with a failure returned instead of ending the run.
  Code FindUserDir(std::string* dir) const;
  // The file layer the directories are found in.
  Env& env() const { return env_; }

 private:
  Env& env_;
};

// The board's access, which a file a pass or a run creates takes: the
// owner, group and permission bits of USERS.BBS in `userDir`, or of
// USERS.BAK where a pass cut off between its rename and its create left
// only the backup. Looks at the names only, following a link; 2 when
// neither leads to a file, 3 when the directory is missing.
Code BoardAccess(Env& env, const std::string& userDir, FileAccess* access);

}  // namespace quillet

#endif  // QUILLET_HOST_HOST_DIRS_H_
