#ifndef QUILLET_VALIDATE_BOARD_RIGHTS_H_
#define QUILLET_VALIDATE_BOARD_RIGHTS_H_

#include <string>

#include "platform/env.h"

namespace quillet {

// Where the process may take another account's rights (a run of root's),
// takes for good those of the account that owns the board, before the run
// reads anything that account could have planted. The names that steer the
// run are met in the order the run reads them: QUILLET.INI and its
// directory, CONFIG.PRO and the system directory, then the user-file
// directory and USERS.BBS (a link by its own owner and its target's). The
// first owner that is not root is taken at once, so what is read after it
// is read with its rights; a second account among them is refused (5, with
// `*refusal` the line to show): the run could not tell whose rights keep
// the other's files safe. `*account` is the name taken, empty where the
// process keeps its rights (all root's, or no rights to take). What cannot
// be read here is left to the step of the run that reads it. A failure to
// take the rights is returned with `*account` set and `*refusal` empty.
Code TakeBoardRights(Env& env, std::string* account, std::string* refusal);
// The line that says whose rights a run took: "Running with the rights of bbs".
std::string RightsTakenLine(const std::string& account);
// The line of a failure to take them: "The rights of bbs cannot be taken".
std::string RightsRefusedLine(const std::string& account);
// The line of a board of two accounts:
// "Two accounts own the board's files: bbs and daemon".
std::string TwoOwnersLine(const std::string& first, const std::string& second);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_BOARD_RIGHTS_H_
