#ifndef QUILLET_VALIDATE_LOG_PATH_H_
#define QUILLET_VALIDATE_LOG_PATH_H_

#include <string>
#include <string_view>

namespace quillet {

class HostDirs;
struct LogChannel;

// The board's file that the log file `logPath` would be, by the file itself
// (a link or a second hard link to it included) or, where it is not there
// yet, by its name in the user directory: one of USERS.BBS, USERSPB.BBS,
// their backups, the marker or the lock file. Empty when it is none, and
// when the user directory cannot be found (the pass reports that itself).
std::string BoardFileOfLog(const HostDirs& dirs, const std::string& logPath);
// The line that refuses it: "LOGPATH is the board's USERS.BBS: name another file".
std::string LogIsBoardFileMessage(std::string_view name);
// Ends the run with 5 after a console line, before the log is opened, when
// LOGPATH names one of the board's files: the log's lines would land in it.
void RefuseBoardFileAsLog(const HostDirs& dirs, LogChannel& log, const std::string& logPath);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_LOG_PATH_H_
