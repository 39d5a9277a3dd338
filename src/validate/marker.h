#ifndef QUILLET_VALIDATE_MARKER_H_
#define QUILLET_VALIDATE_MARKER_H_

#include <string_view>

namespace quillet {

struct Program;

// The marker of an unfinished pass: a small text file in the user directory
// that exists from before a pass's first rename until its new files are on
// disk. It names, one per line, the backups that are complete, so a pass that
// follows a failed one keeps them instead of renaming incomplete files over
// them. Once the new files are on disk the pass appends a last line saying
// so, then removes the marker: a marker that outlives a finished pass (its
// removal failed) must not make the next pass rebuild from backups that the
// host has moved on from. Lines are only ever appended: a line cut short by a
// crash does not read as the name and so claims nothing.
inline constexpr std::string_view kMarkerName = "QUILLET.RUN";
inline constexpr std::string_view kUsersBackupName = "USERS.BAK";
inline constexpr std::string_view kExtBackupName = "USERSPB.BAK";
inline constexpr std::string_view kPassDoneLine = "PASS COMPLETE";

struct PassMarker {
  bool found = false;      // a marker was there when the pass began
  bool usersKept = false;  // it calls USERS.BAK complete
  bool extKept = false;    // it calls USERSPB.BAK complete
  bool endsInLineEnd = true;
};

// Reads the marker an unfinished pass left, or creates a fresh one (on disk,
// with its directory entry) when there is none or the pass that left it had
// finished. Failures are fatal.
PassMarker StartMarker(Program& p);
// Appends `backup` as complete and hands the marker to the disk.
void MarkComplete(Program& p, PassMarker& m, std::string_view backup);
// Notes that the pass is on disk, then removes the marker and hands the
// directory to the disk.
void RemoveMarker(Program& p);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_MARKER_H_
