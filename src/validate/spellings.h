#ifndef QUILLET_VALIDATE_SPELLINGS_H_
#define QUILLET_VALIDATE_SPELLINGS_H_

#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class HostDirs;
struct LogChannel;

// The line that names the spellings of `name` found in the user directory:
// "USERS.BBS exists as USERS.BBS and users.bbs: keep one".
std::string SpellingsMessage(std::string_view name, const std::vector<std::string>& spellings);
// Ends the run with 5 before the pass touches anything when the user
// directory holds a user file or a backup in more than one spelling: every
// rename and create would take one of them by the accident of byte order,
// and a stray copy would be overwritten. Each such name gets a level-0 line.
void CheckSpellings(const HostDirs& dirs, LogChannel& log);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_SPELLINGS_H_
