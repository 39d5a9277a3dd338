#ifndef QUILLET_VALIDATE_LOG_PATH_H_
#define QUILLET_VALIDATE_LOG_PATH_H_

#include <string>
#include <string_view>

#include "platform/failure.h"

namespace quillet {

class HostDirs;
struct LogChannel;

// The board's file that the log file `logPath` would be, by the file itself
// (a link or a second hard link to it included) or, where it is not there
// yet, by its name in the user directory: one of USERS.BBS, USERSPB.BBS,
// their backups, the marker or the lock file; empty when it is none. The
// failure to find the user directory (CONFIG.PRO's) is handed back, for the
// first pass to end with where it would read the directory itself; a usage
// run needs none.
Code BoardFileOfLog(const HostDirs& dirs, const std::string& logPath, std::string* board);
// The line that refuses it: "LOGPATH is the board's USERS.BBS: name another file".
std::string LogIsBoardFileMessage(std::string_view name);
// Ends the run with 5 after a console line, before the log is opened, when
// LOGPATH names one of the board's files: the log's lines would land in it.
// Hands back BoardFileOfLog's failure to find the user directory.
Code RefuseBoardFileAsLog(const HostDirs& dirs, LogChannel& log, const std::string& logPath);
// The same refusal for a run that only shows the usage text, which reads no
// CONFIG.PRO: by the last name of LOGPATH alone.
void RefuseBoardNameAsLog(LogChannel& log, const std::string& logPath);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_LOG_PATH_H_
