#ifndef QUILLET_VALIDATE_SPELLINGS_H_
#define QUILLET_VALIDATE_SPELLINGS_H_

#include <string>
#include <vector>

namespace quillet {

class Env;
class HostDirs;
struct LogChannel;

// The line that names the spellings of one name found in the user
// directory: "Keep one of USERS.BBS and users.bbs". Two more than the first
// two are named, more are counted, so it fits its 55 characters.
std::string SpellingsMessage(const std::vector<std::string>& spellings);
// Ends the run with 5 before the pass touches anything when the user
// directory holds a user file or a backup in more than one spelling: every
// rename and create would take one of them by the accident of byte order,
// and a stray copy would be overwritten. Each such name gets a level-0 line.
// A name the path layer cannot look up is passed over: the pass meets that
// failure where it would have met it without this check. `userDir` is the
// user directory as the pass found it, ending in a backslash.
void CheckSpellings(Env& env, const std::string& userDir, LogChannel& log);
// The same in the user directory CONFIG.PRO names now, for a caller that
// has not found it already.
void CheckSpellings(const HostDirs& dirs, LogChannel& log);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_SPELLINGS_H_
