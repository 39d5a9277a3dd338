#ifndef QUILLET_TOOLS_BBSFILE_USER_SELECT_H_
#define QUILLET_TOOLS_BBSFILE_USER_SELECT_H_

// A user as --user names one on the command line: by record number, or by
// name as the board spells it in any letter case.

#include <cstdint>
#include <string>
#include <string_view>

#include "validate/journal_format.h"

namespace quillet::bbsfile {

struct UserSelector {
  std::string given;      // as typed, UTF-8
  uint64_t record = 0;    // a number: the record (1-based); else 0
  std::string name;       // a name: in code page 437, upper-cased
  bool spellable = true;  // false: the name has a letter code page 437 lacks
};

// A value of only digits is a record number; anything else a name.
UserSelector SelectUser(std::string_view arg);

// Whether journal line `u` is of that user: the same record number, or the
// same name regardless of case (ASCII letters and the accented letters
// code page 437 has in both cases).
bool IsSelectedUser(const UserSelector& s, const JournalUser& u);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_USER_SELECT_H_
