#ifndef QUILLET_VALIDATE_MARKER_H_
#define QUILLET_VALIDATE_MARKER_H_

#include <string>
#include <string_view>

#include "host/board_names.h"
#include "platform/env.h"
#include "platform/failure.h"
#include "validate/user_files.h"

namespace quillet {

class Env;

// The marker is the pass's commit record: a small text file in the user
// directory, written and on the disk after both new files are whole and on
// the disk and before the first of them is put in place, removed once both
// are. It names, for each user file, how the new file goes in place and
// what the pass last saw of the live file and of its new file, so that a
// pass that follows a crash finishes putting them in place only where the
// live file is still the one the pass read. Only a record that ends in its
// last line counts; one cut short by a crash was never acted on.
//
// The marker of the previous version of the program named backups that
// were complete while the live files were being rewritten under their own
// names; such a marker is still read, so that a board upgraded after a
// crash gets its complete backups back. Its name is kMarkerName
// (host/board_names.h).

// How a new user file goes in place.
enum class PlaceWay {
  // The old live file gets a second name of the pass's (a hard link); the
  // new file replaces the live name; that second name replaces the backup.
  kLink,
  // Where the file system keeps one name per file: the old live file
  // replaces the backup, then the new file takes the live name. Between
  // the two the live name is missing, and the marker covers that window.
  kRename,
  // The live file was missing and the pass read its backup: the new file
  // takes the live name, and the backup stays as it is.
  kNoLive,
};

struct MarkedFile {
  PlaceWay way = PlaceWay::kLink;
  FileStamp old;    // the file the pass read (kLink: after its second name)
  FileStamp fresh;  // the new file, whole and synced
};

struct PassMarker {
  bool found = false;      // a file of its name is there, whatever it holds
  bool committed = false;  // a whole commit record
  MarkedFile users;
  MarkedFile ext;
  // A marker of the previous version: these backups are complete (and there).
  bool legacyUsers = false;
  bool legacyExt = false;
};

// Reads the marker in the user directory `dir`. A marker cut short, or one
// of the previous version that names no backup that is there, is found but
// neither committed nor legacy. Failures are fatal.
PassMarker FindMarker(Env& env, const std::string& dir);
// Writes the commit record where no marker is, with `access` (that of
// USERS.BBS: the board's account can read it whoever ran the pass), and
// hands it and its directory entry to the disk.
Code WriteMarker(Env& env, const std::string& dir, const MarkedFile& users, const MarkedFile& ext,
                 const FileAccess& access);
// Removes the marker of `dir` (one that is gone already is no failure) and
// hands the directory to the disk. Needs no free space.
Code DeleteMarker(Env& env, const std::string& dir);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_MARKER_H_
