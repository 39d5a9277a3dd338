#ifndef QUILLET_RUN_LOG_OWNER_H_
#define QUILLET_RUN_LOG_OWNER_H_

namespace quillet {

struct Program;

// A log file this run created belongs to the board, whoever runs the
// program: it takes the owner, group and permission bits of USERS.BBS where
// the process may set them, so the board's own account can append to the
// log that a run of root's (under umask 077, say) made. Where USERS.BBS
// cannot be found yet the log stays as it was made: the pass reports that.
void GiveLogToBoard(Program& p);

}  // namespace quillet

#endif  // QUILLET_RUN_LOG_OWNER_H_
