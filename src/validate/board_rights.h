#ifndef QUILLET_VALIDATE_BOARD_RIGHTS_H_
#define QUILLET_VALIDATE_BOARD_RIGHTS_H_

#include <string>

#include "platform/env.h"

namespace quillet {

// The account whose rights a run of root's takes: the owner of USERS.BBS;
// where that is root's or cannot be looked at, the owner of the user
// directory; where that is root's too or cannot be found, the owner of
// QUILLET.INI, which names the log. The first of them that is not root
// decides, so a run of root's never keeps root's rights while a board file
// that steers it belongs to another account. False when all are root's or
// none can be looked at. QUILLET.INI and CONFIG.PRO are read to find the
// user directory, and nothing read is shown; what fails here is left to the
// step of the run that meets it.
bool FindBoardAccount(Env& env, FileAccess* owner);

// Where the process may take another account's rights (a run of root's),
// takes the board account's for good; `*account` is its name, empty where
// the process keeps its own rights. A failure is returned with the name
// set: the caller ends the run, which never goes on as root.
Code TakeBoardRights(Env& env, std::string* account);
// The line that says whose rights a run took: "Running with the rights of bbs".
std::string RightsTakenLine(const std::string& account);
// The line of a failure to take them: "The rights of bbs cannot be taken".
std::string RightsRefusedLine(const std::string& account);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_BOARD_RIGHTS_H_
