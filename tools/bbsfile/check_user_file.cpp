// One user file in bbsfile check's section 4: its line (records, mode and
// owner) and what about it makes the pass fail or deserves a warning.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "check_listing.h"
#include "check_parts.h"
#include "host/board_names.h"
#include "host/records.h"
#include "log/fatal_exit.h"
#include "platform/env.h"
#include "platform/failure.h"
#include "text.h"
#include "validate/pass_step.h"
#include "validate/user_files.h"

namespace quillet::bbsfile {

namespace {

// pass makes it the backup or removes it.
bool OwnSecondName(Context& c, const std::string& dir, const std::string& name,
                   const EntryInfo& e) {
  for (const UserFileNames* n : {&kUsersFile, &kExtFile}) {
    // Only a live file or a backup can share its data with the pass's own keep name; for other
    // names the function returns false.
    if (name != n->live && name != n->backup) continue;
    EntryInfo keep;
    // Exactly two links are needed: this name and the keep file with the same id. With three, some
    // other name outside the pass also holds the file, so the caller must still warn. A keep file
    // that cannot be inspected counts as no match.
    return e.links == 2 && c.env.Inspect(dir + std::string(n->keep), &keep) == kOk && keep.exists &&
           keep.id == e.id;
  }
  return false;
}

// The warning for a user file found in more than one spelling.
std::string SpellingsMessageFor(const std::string& name, const std::vector<std::string>& shown) {
  std::string text = name + " exists as ";
  for (size_t i = 0; i < shown.size(); ++i) {
    // The last item is joined by "and", the ones before it by commas: two spellings give "A and
    // B", three give "A, B and C".
    if (i > 0) text += i + 1 == shown.size() ? " and " : ", ";
    text += shown[i];
  }
  return text +
         ", so the pass ends with code 5: keep the one that holds the board's users "
         "(compare them with bbsfile dump) and move the other away";
}

}  // namespace

// Prints the file's line first and its warnings after it. A missing file is not warned of here,
// since WarnUserFiles decides later whether its absence matters.
void ShowUserFile(Context& c, const std::string& dir, const std::string& name) {
  std::vector<std::string> spellings;
  (void)c.env.Spellings(dir + name, &spellings);
  std::unique_ptr<File> f;
#ifdef _WIN32
  // Cleared so that a reason left by an earlier failure is not taken for this open's.
  SetLastFailureReason("");
#endif
  // Read-only is enough for the size and mode, so a file that may be read but not written still
  // gets its full line; the lack of write access is warned of further down.
  Code code = c.env.Open(dir + name, OpenMode::kReadOnly, &f);
#ifdef _WIN32
  const bool inUse = code != kOk && LastFailureReason() == kInUse;
#endif
  std::string text = Where(c.workDir, c.env.drives(), dir + name);
  if (code == kOk) {
    uint64_t size = 0;
    FileAccess a;
    (void)f->Size(&size);
    (void)f->GetAccess(&a);
    (void)f->Close();
    // A prefix test, so USERSPB.BBS and USERSPB.BAK both get the extended record size.
    size_t rec = name.rfind("USERSPB", 0) == 0 ? kExtUserRecordSize : kUserRecordSize;
    if (name != kMarkerName) {
      // Whole records by integer division, the rest in bytes: a file of three records and 10 bytes
      // more shows "3 records and a part record of 10 bytes".
      text += ": " + std::to_string(size / rec) + " records";
      if (size % rec) text += " and a part record of " + std::to_string(size % rec) + " bytes";
    }
    // The mask keeps the permission, setuid, setgid and sticky bits and drops anything above them,
    // so 0100644 would print as 0644.
    if (a.known) text += Format(", mode %04o, owner %u:%u", a.mode & 07777, a.owner, a.group);
  } else if (code != kFileNotFound && code != kPathNotFound) {
    text += " (" + CodeText(code) + ")";
#ifdef _WIN32
    if (inUse) text += ": " + std::string(kInUse);
#endif
  }
  c.l.Line(name, text);
  EntryInfo e;
  if (name != kMarkerName && c.env.Inspect(dir + name, &e) == kOk && e.exists) {
    if (e.link) {
      c.l.WarnFailure(RunStep::kLinks, name +
                                           " is a symbolic link, so the pass ends with code 5 "
                                           "before it changes anything: put the file itself in "
                                           "its place");
    } else if (e.regular && e.links > 1 && !OwnSecondName(c, dir, name, e)) {
      // The link count includes this name, so 2 links read "1 other name" and 3 read "2 other
      // names".
      c.l.Warn(name + " has " + std::to_string(e.links - 1) + " other name" +
               (e.links == 2 ? "" : "s") + " (a hard link): " +
               (name.find(".BAK") != std::string::npos
                    ? "the pass replaces this backup, and the other name keeps it"
                    : "the pass writes a new " + name +
                          ", and the other name keeps the records of before the pass"));
    }
    if (e.regular && !e.writable) {
      Resolved r = ResolveDos(c.workDir, c.env.drives(), dir + name, false);
#ifdef _WIN32
      // A backup is only replaced, once the new files are whole; Windows
      // refuses that replace for a read-only file.
      const bool backup = name == kUsersBackupName || name == kExtBackupName;
#else
      const bool backup = false;
#endif
      c.l.WarnFailure(backup ? RunStep::kPutInPlace : RunStep::kUserFiles,
                      WriteRefused(c, name, r.native, false,
                                   backup ? "the pass ends with code 5 as it puts its new files "
                                            "in place"
                                          : "the pass ends with code 5"));
    }
  }
  // Checked whether or not the open worked, as it concerns the names in the directory and not the
  // one file opened.
  if (spellings.size() > 1) {
    std::vector<std::string> shown;
    for (const std::string& s : spellings) shown.push_back(Shown(s));
    c.l.WarnFailure(RunStep::kSpellings, SpellingsMessageFor(name, shown));
  }
}

}  // namespace quillet::bbsfile
