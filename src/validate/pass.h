#ifndef QUILLET_VALIDATE_PASS_H_
#define QUILLET_VALIDATE_PASS_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "host/record_copy.h"
#include "host/record_file.h"
#include "host/records.h"
#include "validate/calendar.h"
#include "validate/journal.h"
#include "validate/pass_state.h"
#include "validate/pass_step.h"

namespace quillet {

class Console;
class Env;
struct EndPath;
class HostDirs;
struct IniFile;
struct LogChannel;
class UserChanges;

// What a pass decided, user by user: how many users it looked at, how many
// it validated, and why each of the others that wait was left waiting.
struct PassCounts {
  uint64_t users = 0;
  uint64_t validated = 0;
  uint64_t noValpathEntry = 0;  // the level has no VALPATH entry
  uint64_t templateNotFound = 0;
  uint64_t zeroExpireDays = 0;  // the template gives no validity period
  // The waiting users of each level, and the template name the level
  // lookup gave the first of them ("" for none), once it was looked up.
  struct Level {
    uint64_t waiting = 0;
    bool lookedUp = false;
    std::string templateName;
    void LookedUp(const std::string& name);
  };
  std::map<uint16_t, Level> byLevel;
  // Counts a waiting user of `level` before its lookup.
  Level& Waiting(uint16_t level);
};

// What a pass found on its way, for whoever explains its end: the user
// directory, the file each user file's records were read from (the live
// file, or its backup where the live one is missing) and its length.
struct PassSeen {
  std::string userDir;
  std::string usersSource, extSource;
  uint64_t usersBytes = 0, extBytes = 0;
};

// The line a pass that ran to its end closes with, before "End.": the
// count a sysop or a script looks for, "Validated 3 of 5 waiting users".
std::string ValidatedCountLine(const PassCounts& counts);

// One validation pass over the user base, and what only a pass uses: the
// user-file handles, the template handle, the records in flight, and what
// its undo needs (the lock, the marker, the steps taken). It is given the
// file layer, the console, the log channel, the host directories, the
// settings reader (for the level lookup), the end path (whose undo slot it
// fills while it changes the user files) and today's date. One object serves
// every pass of a run, one after the other. Given `changes`, the pass puts
// back what an earlier one changed (a revert) instead of validating.
class Pass {
 public:
  Pass(Env& env, Console& con, LogChannel& log, const HostDirs& dirs, IniFile& ini, EndPath& end,
       const Date& today, UserChanges* changes = nullptr);
  // The directory the passes held is let go with them.
  ~Pass() { env_.ReleaseDirectories(); }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  // Makes the backups and opens the four user-file handles.
  void ValInit();
  // The record loop over the backups, then the new files put in place;
  // closes the four handles.
  void CheckUserBase();
  // Searches TEMPLATE.PB for `VALdesc` and applies the template to the
  // current user's two records, logging and showing the validation.
  void Validate(const std::string& VALdesc);
  // Takes away what the failed pass made: its new files and the second
  // names of the old ones, and a new file it had put in place already goes
  // back to the old one, so the board's files and their backups are as the
  // pass found them. It only renames, deletes and syncs, so it needs no free
  // space. A live file the pass found missing beside its backup gets the
  // backup back under its name. Once both new files are in place the pass
  // stands: its marker lets the next pass end it. Never ends the run.
  void Undo();
  // The line of a run that ends once its pass is done.
  void SayDone();
  // Both new files are in place: the pass has taken effect, however the
  // run ends (what it left, the backups and the marker, the next pass ends).
  bool stands() const;
  // Hands every record written so far to the new user files, however the
  // run ended; a failure has nobody left to report to.
  void FlushNewFiles();

  // What the pass under way (or the last one) decided; kept for whoever
  // wants to report it, never read by the pass.
  const PassCounts& counts() const { return counts_; }
  const PassSeen& seen() const { return seen_; }
  // The step the pass under way (or the last one) is at or ended at.
  RunStep step() const { return step_; }
  // The records in flight: the current user's two records and the template
  // the last search read.
  const UserRecord& currentUser() const { return UserRec; }
  const ExtUserRecord& currentExtUser() const { return ExtUserRec; }
  const TemplateRecord& lastTemplate() const { return TemplateRec; }
  // Makes `user` and `ext` the current user's records, as the record loop
  // does before it validates that user: for a Validate on its own.
  void TakeUser(const UserRecord& user, const ExtUserRecord& ext);
  // The template file is open (between the reads of one search).
  bool templateFileOpen() const { return RecIsOpen(templateFile_); }

 private:
  // The record loop: every user of the backups read, validated where
  // waiting, and written to the new files.
  void WriteNewFiles();
  // The new files settled, synced and closed, then put in place; the pass
  // stands from there.
  void PlaceNewFiles();
  RecordRead TakeExtRec(uint64_t index, bool changes);
  // Copies the extended backup's bytes past the first `users` records to the end
  // of the new extended file, with one line saying so.
  void KeepExtTail(uint64_t users);
  // Copies what waits to be copied to the new files, failures aside: they
  // then hold every record the pass has gone past.
  void SettleNewFiles();
  FileAccess KeepAccess(RecordFile& source, RecordFile& out, std::string_view live,
                        std::string_view read);
  void Prepare(UserFileSteps& steps, RecordFile& source, RecordFile& out);
  // The pass's own files that an earlier pass left: a committed one is
  // finished where the board has not changed the live file since, the
  // rest is removed (put_in_place.cpp).
  void FinishEarlierPass(const PassMarker& marker);
  // The journal's entry of this pass: begun at its first line.
  void JournalLine(const std::string& line);
  // The current user, validated: what the template changed, for the journal.
  void JournalValidated(const UserRecord& user, const ExtUserRecord& ext,
                        const std::string& templateName);
  // The current user, changed by `changes_` instead of validated.
  void ChangeUser();
  // Puts both new files in place (put_in_place.cpp), each step of it
  // refusing a live file the board changed meanwhile and a name of the
  // pass's that is no longer the file it made.
  void PutInPlace();
  EntryInfo RefuseChangedLive(const UserFileSteps& f, bool sameData);
  void RefuseNotOurs(std::string_view name, const FileId& id);
  void KeepOldFile(UserFileSteps& f);
  void PlaceNewFile(UserFileSteps& f);

  Env& env_;
  Console& con_;
  LogChannel& log_;
  const HostDirs& dirs_;
  IniFile& ini_;
  EndPath& end_;
  const Date today_;
  UserChanges* const changes_;
  PassCounts counts_;

  // The records in flight.
  UserRecord UserRec{};
  ExtUserRecord ExtUserRec{};
  TemplateRecord TemplateRec{};

  // The pass's four handles and the template handle: the user files it
  // reads (the live files, or a backup where one is missing) and its new
  // files.
  RecordFile usersBak_;
  RecordFile usersNew_;
  RecordFile extBak_;
  RecordFile extNew_;
  RecordFile templateFile_;

  // What the pass under way has done, for its undo; its lock is let go
  // before the handles.
  PassState state_;
  // How each new user file is written from its backup.
  RecordCopy usersCopy_;
  RecordCopy extCopy_;
  bool extRead_ = false;  // the current user's extended record was read
  RunStep step_ = RunStep::kStart;
  PassSeen seen_;
  // Both new files went in place and the pass put its state away: it stands.
  bool done_ = false;

  // The journal, while a pass is under way; the record number of the
  // current user, and the templates and users its entry holds so far.
  JournalWriter journal_;
  bool journalOn_ = false;
  uint64_t record_ = 0;
  std::set<std::string> journalTemplates_;
  uint64_t journalUsers_ = 0;
};

// The progress line of a user: "#", the running number right-aligned in 6
// columns (a longer one takes what it needs), ": " and the name.
std::string ProgressText(uint32_t number, std::string_view name);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_PASS_H_
