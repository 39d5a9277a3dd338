#ifndef QUILLET_VALIDATE_PASS_LINES_H_
#define QUILLET_VALIDATE_PASS_LINES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace quillet {

// The lines a pass logs beyond those of the DOS program. Each message is at
// most kMaxAddedMessage characters: with its mark, date, time and tag it is
// shown whole on an 80-column console, and so in a cron mail.
inline constexpr size_t kMaxAddedMessage = 55;

// "Undone: USERS.BAK is USERS.BBS again": a live file that was missing
// has its backup back.
std::string UndoneLine(std::string_view backup, std::string_view live);
// A failed pass took away all it made: the board's files are as they were.
std::string UndoneAllLine();
// An undo that could not put a board's file back: the marker lets the
// next pass finish instead.
std::string NotUndoneLine(Code code);
// The user files are back under their names, but the directory that holds
// them could not be synced: a power loss now could still lose the undo.
std::string NotSyncedLine(Code code);
// An undo that could not take away a file of the pass's own.
std::string LeftOverLine(Code code);
// A failure once both new files were in place: the pass stands.
std::string PassStandsLine();
// A run that ends (a break) once its pass was done.
std::string PassDoneLine();
// A live file the board changed while the pass read it: nothing goes in place.
std::string ChangedLine(std::string_view live);
// What a pass does with the files an earlier one left.
std::string FinishedLine(std::string_view live);
std::string KeptLine(std::string_view live);
std::string HeldBackLine(std::string_view live);
std::string OldAgainLine(std::string_view live, std::string_view other);
std::string LeftoversRemovedLine();
// The new file could not be given the owner and group of the file it was
// made from (the live file, or its backup where it was missing).
std::string OwnerNotKeptLine(std::string_view live, std::string_view read);
// A backup that ends in a part record of `bytes`: copied unchanged (the user
// file) or padded with zeros (the extended file).
std::string UserPartLine(size_t bytes);
std::string ExtPartLine(size_t bytes);
// The extended records past the last user, kept: "USERSPB.BAK: N bytes past
// the last user, kept".
std::string ExtTailLine(uint64_t bytes);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_PASS_LINES_H_
