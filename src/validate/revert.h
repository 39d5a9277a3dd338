#ifndef QUILLET_VALIDATE_REVERT_H_
#define QUILLET_VALIDATE_REVERT_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/records.h"
#include "validate/journal_format.h"
#include "validate/user_changes.h"

namespace quillet {

// What putting back one user's changes did: each field put back, and each
// left as the board has it since (its `newText`/`newNumber` the board's
// value, its old the value the pass had set).
struct UserRevert {
  std::vector<FieldChange> back;
  std::vector<FieldChange> left;
  bool waiting = false;  // the user waits for validation again
};

// Puts back in `u` and `x` each change of `passUser` (a user line of the
// pass) whose field still holds what the pass set, byte for byte as it was
// before the pass; a field the board or the sysop changed since stays. A
// field that holds its value of before the pass again is neither.
UserRevert RevertUser(const JournalUser& passUser, UserRecord& u, ExtUserRecord& x);

// How many of the values the pass set (`passUser`'s changes) records `u`
// and `x` still hold: of several users of one name, the one the pass
// validated holds the most, and one that holds none is not that user.
size_t HeldOfPass(const JournalUser& passUser, const UserRecord& u, const ExtUserRecord& x);
// Whether `u` holds the expiry date the pass set (or the pass set none):
// the day of the pass, which a user of the same name that another pass
// validated by the same template does not hold.
bool HoldsPassExpiry(const JournalUser& passUser, const UserRecord& u);

// A user of the pass that the revert does not change, and why.
struct RevertMissing {
  uint64_t passRecord = 0;
  std::string name;
  std::string why;
};

// Which user of the pass is which record now.
struct RevertPlan {
  uint64_t of = 0;                     // the pass entry
  std::map<uint64_t, JournalUser> at;  // the record now (from 1) -> the pass's user line
  std::vector<RevertMissing> missing;
};

// The revert as a pass runs it: each user the plan names is checked to be
// there still by name, then put back; what was done is kept for the report.
class RevertChanges : public UserChanges {
 public:
  explicit RevertChanges(RevertPlan plan) : plan_(std::move(plan)) {}
  uint64_t of() const override { return plan_.of; }
  bool Wants(uint64_t record, const UserRecord& u) override;
  bool Change(uint64_t record, UserRecord& u, ExtUserRecord& x, JournalUser* line,
              std::string* logLine) override;
  std::vector<std::string> Closing(uint64_t entry) const override;

  struct Done {
    uint64_t record = 0;
    JournalUser passUser;
    UserRevert revert;
  };
  // What the pass did, user by user, and the users it did not find.
  const std::vector<Done>& done() const { return done_; }
  const std::vector<RevertMissing>& missing() const { return missing_; }

 private:
  RevertPlan plan_;
  std::vector<Done> done_;
  std::vector<RevertMissing> missing_;
};

}  // namespace quillet

#endif  // QUILLET_VALIDATE_REVERT_H_
