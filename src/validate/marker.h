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
// new files are on disk. It names, one per line, the backups that are
// complete, so a pass that follows a failed one keeps them instead of
// renaming incomplete files over them. A backup put back under its live name
// by an undo is taken back by a "RESTORED" line; the last line that speaks
// of a backup holds. Once the new files are on disk the pass appends a last
// line saying so, then removes the marker: a marker that outlives a finished
// pass (its removal failed) must not make the next pass rebuild from backups
// that the host has moved on from. Lines are only ever appended: a line cut
// short by a crash does not read as the name and so claims nothing.
inline constexpr std::string_view kMarkerName = "QUILLET.RUN";
inline constexpr std::string_view kUsersBackupName = "USERS.BAK";
inline constexpr std::string_view kExtBackupName = "USERSPB.BAK";
inline constexpr std::string_view kPassDoneLine = "PASS COMPLETE";
inline constexpr std::string_view kRestoredPrefix = "RESTORED ";

struct PassMarker {
  bool exists = false;     // on disk: found when the pass began, or made by it
  bool usersKept = false;  // it calls USERS.BAK complete
  bool extKept = false;    // it calls USERSPB.BAK complete
  bool endsInLineEnd = true;
  bool doneBegun = false;  // the pass began its last line: it may be on disk
};

// Reads the marker that an unfinished pass left; none (or one of a pass
// that had finished) gives a marker that does not exist. Failures are fatal.
PassMarker FindMarker(Env& env, const HostDirs& dirs);
// Records `backup` as complete, creating the marker (on disk, with its
// directory entry) when it does not exist yet; a marker it creates takes
// `access` (that of USERS.BBS), so the board's own account can read it
// whoever ran the pass. Failures are fatal.
void MarkComplete(Env& env, const HostDirs& dirs, PassMarker& m, std::string_view backup,
                  const FileAccess& access);
// Records that `backup` is no longer complete: it is about to be put back.
// `dir` is the user directory the pass worked in.
Code MarkRestored(Env& env, const std::string& dir, PassMarker& m, std::string_view backup);
// The milestone a pass that resumes from `m` logs, naming the backups it
// keeps: "Resuming after an unfinished pass: keeping USERS.BAK".
std::string ResumeMessage(const PassMarker& m);
// Notes that the pass is on disk, then removes the marker and hands the
// directory to the disk. From its first step on the pass is finished: an
// undo then only removes the marker. Failures are fatal.
void RemoveMarker(Env& env, const HostDirs& dirs, PassMarker& m);
// Removes the marker of `dir` (one that is gone already is no failure) and
// hands the directory to the disk.
Code DeleteMarker(Env& env, const std::string& dir);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_MARKER_H_
