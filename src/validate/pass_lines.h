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

// "Undone: USERS.BAK is USERS.BBS again"
std::string UndoneLine(std::string_view backup, std::string_view live);
// An undo that stopped: the marker names the backups still complete.
std::string NotUndoneLine(Code code);
// A failure after the pass began its last marker line: the pass stands.
std::string PassStandsLine();
std::string MarkerStaysLine(Code code);
// The new file could not be given the backup's owner and group.
std::string OwnerNotKeptLine(std::string_view live, std::string_view backup);
// A backup that ends in a part record of `bytes`: copied unchanged (the user
// file) or padded with zeros (the extended file).
std::string UserPartLine(size_t bytes);
std::string ExtPartLine(size_t bytes);
// The extended records past the last user, kept: "USERSPB.BAK: N bytes past
// the last user, kept".
std::string ExtTailLine(uint64_t bytes);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_PASS_LINES_H_
