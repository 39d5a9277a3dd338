#ifndef QUILLET_TOOLS_BBSFILE_JOURNAL_READ_H_
#define QUILLET_TOOLS_BBSFILE_JOURNAL_READ_H_

// The validation journal read back (its lines: validate/journal_format.h),
// for history and revert. A journal holds one line per user a pass
// validated, so it is read as a stream of lines and only the entry asked
// for is kept whole.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "validate/journal_format.h"

namespace quillet::bbsfile {

// One entry, without its user lines.
struct JournalEntry {
  uint64_t number = 0;
  bool revert = false;
  uint64_t of = 0;  // a revert: the entry it put back
  std::string date, time;
  // A pass: the templates it used (code page 437) and how many users each
  // validated, in the order of their first use.
  std::vector<std::pair<std::string, uint64_t>> templates;
  uint64_t users = 0;    // its user lines (a revert: its back lines)
  uint64_t missing = 0;  // a revert: the users it did not find
  bool sealed = false;   // its end line is there
  bool done = false;     // it took effect
  bool undone = false;   // it never did
};

struct Journal {
  bool found = false;
  std::vector<JournalEntry> entries;  // oldest first
  uint64_t unreadable = 0;            // lines that are none of the journal's
  uint64_t firstUnreadable = 0;       // the line number of the first
};

// Calls `visit` with each whole line of the journal at `path` and its
// number (from 1), until it returns false; a last line without its line
// end, cut short by a crash, is not one. False where there is no journal;
// one that cannot be read, or is no journal, is a ToolError.
bool VisitJournal(Env& env, const std::string& path,
                  const std::function<bool(std::string_view, uint64_t)>& visit);

// Every entry of the journal at `path`.
Journal ReadJournal(Env& env, const std::string& path);

// The user lines of pass entry `number`, or the back lines of revert entry
// `number`, in order.
std::vector<JournalUser> EntryUsers(Env& env, const std::string& path, uint64_t number);

// The pass a --pass value names, of those that took effect: its number,
// "last" (the newest), or a date YYYY-MM-DD (the newest of that day).
// nullptr with `*why` where there is none.
const JournalEntry* SelectPass(const Journal& journal, std::string_view selector, std::string* why);

// The state of an entry as history shows it: "done", "undone", or
// "unfinished" (neither: a run under way, or one that ended in between,
// which the next run settles).
std::string_view EntryState(const JournalEntry& e);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_JOURNAL_READ_H_
