#ifndef QUILLET_VALIDATE_USER_CHANGES_H_
#define QUILLET_VALIDATE_USER_CHANGES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/records.h"
#include "validate/journal_format.h"

namespace quillet {

// What a pass does to the users it meets when it does not validate them:
// a revert, which puts back what an earlier pass changed. The pass around
// it is the same (the lock, the new files put in place whole, the backups,
// the journal), so a revert is as safe as a pass.
class UserChanges {
 public:
  virtual ~UserChanges() = default;
  // The journal entry this one puts back.
  virtual uint64_t of() const = 0;
  // Whether user record `record` (from 1), `u`, changes: its extended
  // record is then read whole. Users it says no to are copied as they are.
  virtual bool Wants(uint64_t record, const UserRecord& u) = 0;
  // Changes the user's records; `*line` gets what the journal keeps of it
  // (its changes, and the ones left) and `*logLine` the log's line. False
  // where there is nothing to say of the user.
  virtual bool Change(uint64_t record, UserRecord& u, ExtUserRecord& x, JournalUser* line,
                      std::string* logLine) = 0;
  // The journal lines that close the entry `entry` (the users not found).
  virtual std::vector<std::string> Closing(uint64_t entry) const = 0;
};

}  // namespace quillet

#endif  // QUILLET_VALIDATE_USER_CHANGES_H_
