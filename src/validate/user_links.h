#ifndef QUILLET_VALIDATE_USER_LINKS_H_
#define QUILLET_VALIDATE_USER_LINKS_H_

#include <string>
#include <string_view>

namespace quillet {

class HostDirs;
struct LogChannel;

// The line for a user file that is a symbolic link:
// "USERS.BBS is a link: use the file itself".
std::string LinkMessage(std::string_view name);
// Ends the run with 5 before the pass touches anything when USERS.BBS,
// USERSPB.BBS or a backup is a symbolic link: the pass renames the link and
// writes a plain file in its place, so whatever else reads the link's target
// would keep the users of before the pass for ever. Each one gets a level-0
// line. A file with a second hard link is no link here: the other name
// keeps the records of before the pass, a common way to keep a copy.
void RefuseLinkedUserFiles(const HostDirs& dirs, LogChannel& log);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_USER_LINKS_H_
