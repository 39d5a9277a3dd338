#ifndef QUILLET_TOOLS_BBSFILE_CHECK_PARTS_H_
#define QUILLET_TOOLS_BBSFILE_CHECK_PARTS_H_

// The parts of bbsfile check's listing, in the order it prints them: one
// function for each section, and the notes on drives the settings do not
// map, which several sections take and one warning ends.

#include <string>

#include "check_listing.h"

namespace quillet::bbsfile {

// 1. The program, the QUILLET.INI beside it and the settings read from it.
void ShowProgram(Context& c, const std::string& program);
// 2. The system directory: CONFIG.PRO and TEMPLATE.PB.
void ShowSystem(Context& c);
// 3. The level lookup in the current directory's QUILLET.INI.
void ShowLookups(Context& c);
// 4. The user files, and the waiting users by level.
void ShowUsers(Context& c);
// One user file `name` in the user-files directory `dir` (DOS path).
void ShowUserFile(Context& c, const std::string& dir, const std::string& name);
// 5. The log file.
void ShowLog(Context& c);

// Whether `dos` lies on a drive the settings leave unusable: one without a
// [DRIVES] entry, or one mapped to a directory that is not there. That
// drive has its one warning, with the fix; a path on it gets none of its own.
bool OnBadDrive(Context& c, const std::string& dos);
// Notes that `what` (PROBOARD, LOGPATH, ...) is on a drive without a
// [DRIVES] entry; WarnUnmappedDrives warns once for each such drive.
void NoteDrive(Context& c, const std::string& what, const std::string& dos);
void WarnUnmappedDrives(Context& c);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_CHECK_PARTS_H_
