#ifndef QUILLET_VALIDATE_MARKER_H_
#define QUILLET_VALIDATE_MARKER_H_

#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/failure.h"

namespace quillet {

class Env;
class HostDirs;

// The marker of an unfinished pass: a small text file in the user directory
// that exists from just before a pass creates its first new file until its
// new files are on disk. After its header it names, one per line, the
// backups that are complete, so a pass that follows a failed one keeps them
// instead of renaming incomplete files over them. A claim counts only while
// its backup is there: the undo puts a backup back by renaming it over the
// live name, and a sysop may do the same by hand, and either way the live
// file is then the complete one. A marker whose header or first line is cut
// (its creation met a full disk) claims nothing; so does one that ends in
// the last line of a pass, which says the new files are on disk: a marker
// that outlives a finished pass (its removal failed) must not make the next
// pass rebuild from backups that the host has moved on from. Lines are only
// ever appended; a line cut short by a crash does not read as the name.
// Markers of the previous version take a claim back with a "RESTORED" line
// (the last line that speaks of a backup holds); they are read as before.
inline constexpr std::string_view kMarkerName = "QUILLET.RUN";
inline constexpr std::string_view kUsersBackupName = "USERS.BAK";
inline constexpr std::string_view kExtBackupName = "USERSPB.BAK";
inline constexpr std::string_view kPassDoneLine = "PASS COMPLETE";
inline constexpr std::string_view kRestoredPrefix = "RESTORED ";

struct PassMarker {
  bool exists = false;     // on disk with its claims: found when the pass began, or made by it
  bool found = false;      // a file of its name was there, claims or none: the undo removes it
  bool usersKept = false;  // it calls USERS.BAK complete, and USERS.BAK is there
  bool extKept = false;    // it calls USERSPB.BAK complete, and USERSPB.BAK is there
  bool endsInLineEnd = true;
  bool doneBegun = false;  // the pass began its last line: it may be on disk
};

// Reads the marker that an unfinished pass left. None, one that claims
// nothing, or one whose claims name no backup that is there gives a marker
// that does not exist (found, when a file was there). Failures are fatal.
PassMarker FindMarker(Env& env, const HostDirs& dirs);
// Records `backup` as complete. A marker that does not exist yet is made
// (over one that claimed nothing), on disk with its directory entry; a
// marker it makes takes `access` (that of USERS.BBS), so the board's own
// account can read it whoever ran the pass. Failures are fatal.
void MarkComplete(Env& env, const HostDirs& dirs, PassMarker& m, std::string_view backup,
                  const FileAccess& access);
// The milestone a pass that resumes from `m` logs, naming the backups it
// keeps: "Resuming: keeping USERS.BAK and USERSPB.BAK".
std::string ResumeMessage(const PassMarker& m);
// Notes that the pass is on disk, then removes the marker and hands the
// directory to the disk. From its first step on the pass is finished: an
// undo then only removes the marker. Failures are fatal.
void RemoveMarker(Env& env, const HostDirs& dirs, PassMarker& m);
// Removes the marker of `dir` (one that is gone already is no failure) and
// hands the directory to the disk. Needs no free space.
Code DeleteMarker(Env& env, const std::string& dir);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_MARKER_H_
