#ifndef QUILLET_VALIDATE_USER_FILES_H_
#define QUILLET_VALIDATE_USER_FILES_H_

#include <cstddef>
#include <string_view>

#include "host/board_names.h"
#include "host/records.h"

namespace quillet {

// The names of one user file, of its backup, and of the pass's own two
// files beside them. The new file is written under a name of its own and
// only put in place once it is whole; until the moment it is, the old live
// file has a second name of the pass's (a hard link), which then becomes
// the backup. So the live name always holds a whole file, and a pass that
// cannot finish takes away only names of its own. The names themselves
// are the board's (host/board_names.h); the pairing is the pass's.
struct UserFileNames {
  std::string_view live;
  std::string_view backup;
  std::string_view fresh;  // the new file while the pass writes it
  std::string_view keep;   // the old file's second name, until it is the backup
  size_t recordSize;
};

inline constexpr UserFileNames kUsersFile{kUsersName, kUsersBackupName, kUsersNewName,
                                          kUsersKeepName, kUserRecordSize};
inline constexpr UserFileNames kExtFile{kExtName, kExtBackupName, kExtNewName, kExtKeepName,
                                        kExtUserRecordSize};

}  // namespace quillet

#endif  // QUILLET_VALIDATE_USER_FILES_H_
