#ifndef QUILLET_VALIDATE_USER_LINKS_H_
#define QUILLET_VALIDATE_USER_LINKS_H_

#include <string>
#include <string_view>

#include "platform/failure.h"

namespace quillet {

class Env;
class HostDirs;
struct LogChannel;

// The line for a user file that is a symbolic link:
// "USERS.BBS is a link: use the file itself".
std::string LinkMessage(std::string_view name);
// The line for a name the pass finds no plain file at:
// "USERS.BBS is not a file: use the file itself", "USERS.BAK is not a file:
// delete it".
std::string NotFileMessage(std::string_view name);
// Ends the run with 5 before the pass touches anything when USERS.BBS,
// USERSPB.BBS or a backup is a symbolic link: the pass renames the link and
// writes a plain file in its place, so whatever else reads the link's target
// would keep the users of before the pass for ever. Each one gets a level-0
// line. A file with a second hard link is no link here: the other name
// keeps the records of before the pass, a common way to keep a copy.
// The marker among them: the pass would read a file of somebody's choice.
// So does a live file or marker that is no plain file, and a directory at a
// backup or at one of the pass's own names, which no rename could replace.
// `userDir` is the user directory as the pass found it.
void RefuseLinkedUserFiles(Env& env, const std::string& userDir, LogChannel& log);
// The same in the user directory CONFIG.PRO names now, for a caller that
// has not found it already.
void RefuseLinkedUserFiles(const HostDirs& dirs, LogChannel& log);

// The line for one of the pass's own names (marker, new file, second name)
// that is a symbolic link: "QUILLET.RUN is a link, not the pass's own:
// delete it".
std::string OwnLinkMessage(std::string_view name);
// Ends the run with `code` when it is a failure; where the failure is a link
// put at `name` in `dir` while the pass ran (an open refuses to follow one),
// or anything else but a plain file, its line comes first.
void FailIfLinked(Env& env, LogChannel& log, const std::string& dir, std::string_view name,
                  Code code);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_USER_LINKS_H_
