#ifndef QUILLET_VALIDATE_JOURNAL_FORMAT_H_
#define QUILLET_VALIDATE_JOURNAL_FORMAT_H_

// The lines of the validation journal (QUILLET.JNL in the user directory):
// a text file of UTF-8 lines, one per line end LF, columns split by TAB.
// Every pass that validates a user and every revert appends one entry;
// nothing in it is ever rewritten. The first column says what a line is,
// the second the number of the entry it belongs to:
//
//   quillet-journal 1                       the file's first line
//   pass     N DATE TIME                    a pass begins (local time)
//   revert   N DATE TIME M                  a revert of entry M begins
//   template N NAME HEX                     a template the pass used, as read
//   user     N REC NAME TEMPLATE CHANGE...  a user the pass validated
//   back     N REC NAME M PASSREC CHANGE... a user the revert changed back
//   missing  N PASSREC NAME M WHY           a user the revert did not find
//   end      N USERS FILE FILE              the entry is whole; the identity
//                                           of its new USERS.BBS and USERSPB.BBS
//   done     N                              its user files are in place
//   undone   N                              they never were
//
// An entry took effect when its done line follows, and only then. A pass
// that fails takes its entry away again (undone is written only where it
// cannot); one a crash cut short stays without done, unless the next run
// finishes that pass and writes it.
// A CHANGE is "field=old>new" with the field's name (host/fields.h); flags
// are "flags=+AB-C", the letters set and cleared. A text is in double
// quotes, with \\, \" and \0 (a NUL byte) escaped; an old text the new one
// was longer than is followed by +"..." where the bytes behind it that the
// new one covered were not all NUL. In a back line, a change that begins
// with ! is one the revert left: "!credit=500>900" the pass set 500, the
// board has 900 since.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/fields.h"
#include "host/records.h"
#include "platform/env.h"

namespace quillet {

inline constexpr std::string_view kJournalHead = "quillet-journal\t1";

// The change of one field in one user. A text's values are its characters
// as the record holds them (code page 437); `hidden` the bytes behind the
// old text that the new one covered, empty where all were NUL. A number's
// and a bit's values are numbers; flags keep in `mask` the letters that
// changed, and their old and new bits only there.
struct FieldChange {
  const FieldDef* field = nullptr;
  uint32_t oldNumber = 0;
  uint32_t newNumber = 0;
  uint32_t mask = 0;
  std::string oldText;
  std::string newText;
  std::string hidden;
  bool left = false;  // a back line's change the revert left: new is the board's
};

// The change the template made to one field of a user, from the records
// before and after; false where the field is as it was.
bool ChangeOf(const FieldDef& f, const uint8_t* before, const uint8_t* after, FieldChange* c);

// Every governed field the template changed in a user's two records, in
// the order of GovernedFields.
std::vector<FieldChange> ChangesOf(const UserRecord& userBefore, const ExtUserRecord& extBefore,
                                   const UserRecord& user, const ExtUserRecord& ext);

// One user line (user or back) of an entry.
struct JournalUser {
  uint64_t entry = 0;
  uint64_t record = 0;       // 1-based, in the user file of that moment
  std::string name;          // code page 437
  std::string templateName;  // user lines
  uint64_t of = 0;           // back lines: the entry put back, and the user's
  uint64_t passRecord = 0;   // record there
  std::vector<FieldChange> changes;
};

// A line split into its columns; `kind` is the first.
struct JournalLine {
  std::string_view kind;
  std::vector<std::string_view> columns;  // after the kind
};
JournalLine SplitJournalLine(std::string_view line);

// Text of the journal: record bytes as their code page 437 glyphs, with a
// backslash and NUL escaped (and ", where `quoted`); and back.
std::string JournalText(std::string_view dos, bool quoted);
bool DosFromJournalText(std::string_view text, std::string* dos);

std::string EncodeChange(const FieldChange& c);
bool ParseChange(std::string_view token, FieldChange* c);

std::string PassLine(uint64_t entry, std::string_view date, std::string_view time);
std::string RevertLine(uint64_t entry, std::string_view date, std::string_view time, uint64_t of);
std::string TemplateLine(uint64_t entry, std::string_view name, const TemplateRecord& t);
std::string UserLine(const JournalUser& u);
std::string BackLine(const JournalUser& u);
std::string MissingLine(uint64_t entry, uint64_t passRecord, std::string_view name, uint64_t of,
                        std::string_view why);
// An end line; each file is "volume:index" of the new user file, "-" where
// the system tells none.
std::string EndLine(uint64_t entry, uint64_t users, const FileId& usersFile = {},
                    const FileId& extFile = {});
// The identity an end line gives of a file; unknown where it gives none.
FileId ParseFileId(std::string_view text);
std::string DoneLine(uint64_t entry);
std::string UndoneLine(uint64_t entry);

// A user or back line read back; false where it is no such line.
bool ParseUserLine(const JournalLine& line, JournalUser* u);
bool ParseBackLine(const JournalLine& line, JournalUser* u);
// A template line's bytes; false where it holds no whole record.
bool ParseTemplateLine(const JournalLine& line, std::string* name, TemplateRecord* t);
// A number column.
bool ParseNumber(std::string_view text, uint64_t* v);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_JOURNAL_FORMAT_H_
