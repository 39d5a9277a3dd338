#include "validate/pass.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "host/host_dirs.h"
#include "host/readers.h"
#include "host/record_file.h"
#include "host/records.h"
#include "log/log.h"
#include "platform/end.h"
#include "run/init.h"
#include "run/program.h"
#include "validate/level_lookup.h"
#include "validate/marker.h"
#include "validate/pass_lock.h"
#include "validate/pass_state.h"
#include "validate/spellings.h"
#include "validate/template_apply.h"
#include "validate/undo.h"

namespace quillet {

namespace {

// Turns the live file into the backup; true when it did. Only a missing
// live file lets the pass go on with the backup that is there; an existing
// backup (5) is replaced; any other failure ends the run, since going on
// would rebuild the live file from an old backup.
bool BackUp(Program& p, std::string_view live, std::string_view backup) {
  std::string from = UserDir(p) + std::string(live);
  std::string to = UserDir(p) + std::string(backup);
  Code code = p.env.Rename(from, to);
  if (code == kFileNotFound || code == kPathNotFound) return false;
  if (code == kAccessDenied) {
    FailIf(p.env.Delete(UserDir(p) + std::string(backup)));
    FailIf(p.env.Rename(UserDir(p) + std::string(live), UserDir(p) + std::string(backup)));
  } else {
    FailIf(code);
  }
  return true;
}

void OpenBackup(Program& p, RecordFile& rf, std::string_view backup, size_t recordSize) {
  LogWrite(p, "Opening to read: " + std::string(backup), kLogFileOpen);
  FailIf(RecOpen(p.env, rf, UserDir(p) + std::string(backup), recordSize));
}

// The new file is the board's own, whoever runs the pass: it takes the
// permission bits of the file it replaces and, where the process may set
// them, its owner and group, before anything is written to it.
void KeepAccess(Program& p, RecordFile& bak, RecordFile& out, std::string_view live,
                std::string_view backup) {
  FileAccess access;
  FailIf(bak.file->GetAccess(&access));
  bool ownerKept = true;
  FailIf(out.file->SetAccess(access, &ownerKept));
  if (!ownerKept) {
    LogWrite(
        p, std::string(live) + " could not be given the owner and group of " + std::string(backup),
        kLogError);
  }
}

void CreateNew(Program& p, UserFileSteps& steps, RecordFile& bak, RecordFile& out,
               std::string_view live, std::string_view backup, size_t recordSize) {
  LogWrite(p, "Opening to write: " + std::string(live), kLogFileOpen);
  steps.created = true;
  FailIf(RecCreate(p.env, out, UserDir(p) + std::string(live), recordSize));
  KeepAccess(p, bak, out, live, backup);
}

// One user file: back it up unless an unfinished pass left a complete
// backup, open the backup, record it as complete, then create the new file.
// The marker line goes to the disk before the new file exists, so a crash
// can never leave an incomplete live file beside a backup not called complete.
void Prepare(Program& p, UserFileSteps& steps, RecordFile& bak, RecordFile& out,
             std::string_view live, std::string_view backup, size_t recordSize) {
  PassState& s = p.pass;
  if (!steps.kept) {
    steps.renamed = BackUp(p, live, backup);
    if (steps.renamed) FailIf(p.env.SyncDirOf(UserDir(p) + std::string(backup)));
  }
  OpenBackup(p, bak, backup, recordSize);
  if (!steps.kept) MarkComplete(p, s.marker, backup);
  CreateNew(p, steps, bak, out, live, backup, recordSize);
}

std::string ResumeMessage(const PassMarker& m) {
  std::string kept;
  if (m.usersKept) kept = std::string(kUsersBackupName);
  if (m.extKept) {
    if (!kept.empty()) kept += " and ";
    kept += kExtBackupName;
  }
  return "Resuming after an unfinished pass: keeping " + kept;
}

bool Eligible(const UserRecord& u) {
  std::string_view comment = user::CommentView(u);
  return user::ExpiryDateView(u) == "00-00-00" && (comment.empty() || comment[0] != '~');
}

void ClearProgressRow(Program& p) {
  p.con.MoveTo(1, p.con.Row());
  p.con.ClearToEndOfRow();
}

}  // namespace

std::string ProgressText(uint32_t number, std::string_view name) {
  std::string digits = std::to_string(number);
  std::string text = "#";
  if (digits.size() < 6) text.append(6 - digits.size(), ' ');
  text += digits;
  text += ": ";
  text += name;
  return text;
}

void ValInit(Program& p) {
  Trace(p, "Procedure ValInit;");
  PassState& s = p.pass;
  s = PassState{};
  s.dir = UserDir(p);
  LockUserBase(p, s.dir);
  CheckSpellings(p);
  s.marker = FindMarker(p);
  s.users.kept = s.marker.usersKept;
  s.ext.kept = s.marker.extKept;
  // From here on a pass that fails puts the user files back as it found them.
  p.end.undo = [&p] { UndoPass(p); };
  if (s.users.kept || s.ext.kept) LogWrite(p, ResumeMessage(s.marker), kLogMilestone);
  Prepare(p, s.users, p.usersBak, p.usersNew, "USERS.BBS", kUsersBackupName, kUserRecordSize);
  Prepare(p, s.ext, p.extBak, p.extNew, "USERSPB.BBS", kExtBackupName, kExtUserRecordSize);
}

void CheckUserBase(Program& p) {
  Trace(p, "Procedure CheckUserBase;");
  uint32_t number = 0;
  size_t userPart = 0;
  for (;;) {
    bool atEnd = false;
    FailIf(RecAtEnd(p.usersBak, &atEnd));
    if (atEnd) break;
    RecordRead r = ReadUserRec(p, p.usersBak, p.UserRec);
    if (r.status == ReadStatus::kEnd) break;
    if (r.status == ReadStatus::kPart) {
      // Not a user: its bytes go to the end of the new file as they were.
      userPart = r.partBytes;
      FailIf(RecWriteBytes(p.usersNew, p.UserRec.data(), userPart));
      break;
    }

    // A user without an extended record gets an empty one, never the
    // previous user's; a part record is filled up with zeros.
    RecordRead x = ReadExtRec(p, p.extBak, p.ExtUserRec);
    size_t extPart = 0;
    if (x.status == ReadStatus::kEnd) {
      p.ExtUserRec.fill(0);
    } else if (x.status == ReadStatus::kPart) {
      extPart = x.partBytes;
      std::fill(p.ExtUserRec.begin() + static_cast<std::ptrdiff_t>(extPart), p.ExtUserRec.end(),
                uint8_t{0});
    }

    ++number;
    ClearProgressRow(p);
    p.con.Write(ProgressText(number, user::NameView(p.UserRec)));

    if (Eligible(p.UserRec)) {
      std::string OldLevel = std::to_string(user::Level(p.UserRec));
      Validate(p, NewLevel(p, OldLevel));
    }

    FailIf(RecWrite(p.usersNew, p.UserRec.data()));
    FailIf(RecWrite(p.extNew, p.ExtUserRec.data()));
    if (extPart > 0) {
      LogWrite(p,
               "USERSPB.BAK ends in a part record of " + std::to_string(extPart) +
                   " bytes, padded with zeros",
               kLogError);
    }
  }
  if (userPart > 0) {
    LogWrite(p,
             "USERS.BAK ends in a part record of " + std::to_string(userPart) +
                 " bytes, copied unchanged",
             kLogError);
  }

  // The new files reach the disk before the marker goes, so a crash after
  // this point needs no second pass and one before it gets a correct one.
  FailIf(RecSync(p.usersNew));
  FailIf(RecSync(p.extNew));
  FailIf(RecClose(p.usersNew));
  FailIf(RecClose(p.extNew));
  FailIf(RecClose(p.usersBak));
  FailIf(RecClose(p.extBak));
  FailIf(p.env.SyncDirOf(UserDir(p) + "USERS.BBS"));
  RemoveMarker(p);
  p.end.undo = nullptr;
  p.pass = PassState{};

  ClearProgressRow(p);
}

}  // namespace quillet
