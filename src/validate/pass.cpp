#include "validate/pass.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/host_dirs.h"
#include "host/readers.h"
#include "host/record_copy.h"
#include "host/record_file.h"
#include "host/records.h"
#include "log/log.h"
#include "log/trace.h"
#include "platform/console.h"
#include "platform/end.h"
#include "settings/ini_file.h"
#include "validate/eligible.h"
#include "validate/journal_format.h"
#include "validate/level_lookup.h"
#include "validate/marker.h"
#include "validate/pass_lines.h"
#include "validate/pass_lock.h"
#include "validate/pass_state.h"
#include "validate/spellings.h"
#include "validate/template_apply.h"
#include "validate/template_search.h"
#include "validate/user_changes.h"
#include "validate/user_links.h"

namespace quillet {

namespace {

void ClearProgressRow(Console& con) {
  con.MoveTo(1, con.Row());
  con.ClearToEndOfRow();
}

}  // namespace

// The new file is the board's own, whoever runs the pass: it takes the
// permission bits of the file it replaces and, where the process may set
// them, its owner and group, before anything is written to it. Returns
// that access.
FileAccess Pass::KeepAccess(RecordFile& source, RecordFile& out, std::string_view live,
                            std::string_view read) {
  FileAccess access;
  FailIf(RecGetAccess(source, &access));
  bool ownerKept = true;
  FailIf(RecSetAccess(out, access, &ownerKept));
  if (!ownerKept) {
    LogWrite(log_, OwnerNotKeptLine(live, read), kLogError);
  }
  return access;
}

// One user file: its new file made under the pass's own name, then the live
// file opened to be read (its backup where the live file is missing). The
// new file is made first, so a directory the pass may not write stops the
// pass before it reads anything; a directory that is not there is told at
// the open, as the file that is not there.
void Pass::Prepare(UserFileSteps& steps, RecordFile& source, RecordFile& out) {
  PassState& s = state_;
  const UserFileNames& n = *steps.names;
  step_ = RunStep::kCreate;
  Code created = RecCreateNew(env_, out, s.dir + std::string(n.fresh), n.recordSize);
  steps.created = created == kOk;
  if (created != kPathNotFound) FailIfLinked(env_, log_, s.dir, n.fresh, created);
  step_ = RunStep::kUserFiles;
  std::string& read = &steps == &s.users ? seen_.usersSource : seen_.extSource;
  read = n.live;
  LogWrite(log_, "Opening to read: " + std::string(n.backup), kLogFileOpen);
  Code opened = RecOpen(env_, source, s.dir + std::string(n.live), n.recordSize);
  if (opened == kFileNotFound) {
    // Only a missing file lets the pass go on with the backup that is there.
    steps.liveMissing = true;
    steps.mark.way = PlaceWay::kNoLive;
    read = n.backup;
    opened = RecOpen(env_, source, s.dir + std::string(n.backup), n.recordSize);
    FailIfLinked(env_, log_, s.dir, n.backup, opened);
  }
  FailIfLinked(env_, log_, s.dir, n.live, opened);
  FailIf(created);
  FailIf(RecStamp(source, &steps.mark.old));
  (&steps == &s.users ? seen_.usersBytes : seen_.extBytes) = RecLength(source);
  LogWrite(log_, "Opening to write: " + std::string(n.live), kLogFileOpen);
  FileAccess access = KeepAccess(source, out, n.live, steps.liveMissing ? n.backup : n.live);
  // The marker takes the access of USERS.BBS.
  if (&steps == &s.users) s.access = access;
}

std::string ProgressText(uint32_t number, std::string_view name) {
  std::string digits = std::to_string(number);
  std::string text = "#";
  if (digits.size() < 6) text.append(6 - digits.size(), ' ');
  text += digits;
  text += ": ";
  text += name;
  return text;
}

void Pass::TakeUser(const UserRecord& user, const ExtUserRecord& ext) {
  UserRec = user;
  ExtUserRec = ext;
}

Pass::Pass(Env& env, Console& con, LogChannel& log, const HostDirs& dirs, IniFile& ini,
           EndPath& end, const Date& today, UserChanges* changes)
    : env_(env),
      con_(con),
      log_(log),
      dirs_(dirs),
      ini_(ini),
      end_(end),
      today_(today),
      changes_(changes),
      journal_(env, log) {}

void Pass::ValInit() {
  Trace(log_, "Procedure ValInit;");
  PassState& s = state_;
  s = PassState{};
  counts_ = PassCounts{};
  seen_ = PassSeen{};
  usersCopy_ = RecordCopy{};
  extCopy_ = RecordCopy{};
  journalOn_ = false;
  journalTemplates_.clear();
  journalUsers_ = 0;
  done_ = false;
  // The user directory is looked up once: every step of the pass works in
  // it, whatever CONFIG.PRO says meanwhile, and goes to this directory,
  // whatever is put in its place; one that cannot be opened is the lock's
  // failure, reported there.
  step_ = RunStep::kConfig;
  s.dir = dirs_.UserDir();
  seen_.userDir = s.dir;
  step_ = RunStep::kLock;
  (void)env_.HoldDirectoryOf(s.dir + std::string(kLockName));
  s.lock = LockUserBase(env_, log_, s.dir);
  // What the pass reads under the lock is read again when the lock file
  // was deleted or replaced meanwhile: a pass that got in then may have
  // changed it. This is the last moment a pass can step back touching nothing.
  PassMarker marker;
  do {
    step_ = RunStep::kSpellings;
    CheckSpellings(env_, s.dir, log_);
    step_ = RunStep::kLinks;
    RefuseLinkedUserFiles(env_, s.dir, log_);
    step_ = RunStep::kMarker;
    try {
      marker = FindMarker(env_, s.dir);
    } catch (const RunEnd& e) {
      // A link put at the marker's name since it was looked at.
      FailIfLinked(env_, log_, s.dir, kMarkerName, e.code);
      throw;
    }
    step_ = RunStep::kLock;
  } while (RelockIfMoved(env_, log_, s.dir, s.lock));
  // From here on a pass that fails takes away what it made.
  end_.undo = [this] { Undo(); };
  step_ = RunStep::kEarlierPass;
  FinishEarlierPass(marker);
  Prepare(s.users, usersBak_, usersNew_);
  Prepare(s.ext, extBak_, extNew_);
}

// The extended record of user `index`: read where the user changes, where
// it is not a whole record, or where its new file writes it as it comes;
// else it is only copied, and not read at all (kRecord, `ExtUserRec`
// untouched).
RecordRead Pass::TakeExtRec(uint64_t index, bool changes) {
  RecordRead x;
  uint64_t at = index * kExtUserRecordSize;
  if (at >= RecLength(extBak_)) return x;  // kEnd: the backup has no more
  x.status = ReadStatus::kRecord;
  bool whole = at + kExtUserRecordSize <= RecLength(extBak_);
  if (!changes && whole && !CopyWantsBytes(extCopy_)) return x;
  FailIf(RecSeek(extBak_, index));
  extRead_ = true;
  return ReadExtRec(env_, state_.dir, extBak_, ExtUserRec);
}

// What the extended backup holds past the last whole user (the record of a
// user part record, records of users gone, a part record) is no user's to
// change, and nothing else keeps it: it goes unchanged to the end of the new
// file, where its bytes lie at the same offsets, so a long tail is copied
// by the system and never read.
void Pass::KeepExtTail(uint64_t users) {
  uint64_t end = users * kExtUserRecordSize;
  if (RecLength(extBak_) <= end) return;
  uint64_t tail = RecLength(extBak_) - end;
  // In steps a size_t holds wherever it is built.
  constexpr uint64_t kStep = uint64_t{1} << 30;
  for (uint64_t left = tail; left > 0;) {
    auto n = static_cast<size_t>(std::min(left, kStep));
    FailIf(CopySame(extCopy_, extBak_, extNew_, nullptr, n));
    left -= n;
  }
  LogWrite(log_, ExtTailLine(tail), kLogError);
}

void Pass::CheckUserBase() {
  Trace(log_, "Procedure CheckUserBase;");
  WriteNewFiles();
  PlaceNewFiles();
}

void Pass::WriteNewFiles() {
  step_ = RunStep::kValidating;
  uint32_t number = 0;
  size_t userPart = 0;
  for (;;) {
    bool atEnd = false;
    FailIf(RecAtEnd(usersBak_, &atEnd));
    if (atEnd) break;
    RecordRead r = ReadUserRec(env_, state_.dir, usersBak_, UserRec);
    if (r.status == ReadStatus::kEnd) break;
    if (r.status == ReadStatus::kPart) {
      // Not a user: its bytes go to the end of the new file as they were.
      userPart = r.partBytes;
      FailIf(CopySame(usersCopy_, usersBak_, usersNew_, UserRec.data(), userPart));
      break;
    }

    // A user without an extended record gets an empty one, never the
    // previous user's; a part record is filled up with zeros.
    record_ = RecNext(usersBak_);
    bool eligible = changes_ ? changes_->Wants(record_, UserRec) : Eligible(UserRec);
    extRead_ = false;
    RecordRead x = TakeExtRec(RecNext(usersBak_) - 1, eligible);
    size_t extPart = 0;
    if (x.status == ReadStatus::kEnd) {
      ExtUserRec.fill(0);
    } else if (x.status == ReadStatus::kPart) {
      extPart = x.partBytes;
      std::fill(ExtUserRec.begin() + static_cast<std::ptrdiff_t>(extPart), ExtUserRec.end(),
                uint8_t{0});
    }

    ++number;
    ++counts_.users;
    ClearProgressRow(con_);
    con_.Write(ProgressText(number, user::NameView(UserRec)));

    if (eligible && changes_) {
      ChangeUser();
      FailIf(CopySettle(usersCopy_, usersBak_, usersNew_));
      FailIf(RecWrite(usersNew_, UserRec.data()));
    } else if (eligible) {
      std::string OldLevel = std::to_string(user::Level(UserRec));
      PassCounts::Level& tally = counts_.Waiting(user::Level(UserRec));
      std::string name = NewLevel(log_, ini_, OldLevel);
      tally.LookedUp(name);
      Validate(name);
      FailIf(CopySettle(usersCopy_, usersBak_, usersNew_));
      FailIf(RecWrite(usersNew_, UserRec.data()));
    } else {
      FailIf(CopySame(usersCopy_, usersBak_, usersNew_, UserRec.data(), kUserRecordSize));
    }
    if (!eligible && x.status == ReadStatus::kRecord) {
      FailIf(CopySame(extCopy_, extBak_, extNew_, extRead_ ? ExtUserRec.data() : nullptr,
                      kExtUserRecordSize));
    } else {
      FailIf(CopySettle(extCopy_, extBak_, extNew_));
      FailIf(RecWrite(extNew_, ExtUserRec.data()));
    }
    if (extPart > 0) {
      LogWrite(log_, ExtPartLine(extPart), kLogError);
    }
  }
  if (userPart > 0) {
    LogWrite(log_, UserPartLine(userPart), kLogError);
  }
  KeepExtTail(number);
}

// The new files are whole and on the disk before anything is put in place.
void Pass::PlaceNewFiles() {
  step_ = RunStep::kPutInPlace;
  FailIf(CopySettle(usersCopy_, usersBak_, usersNew_));
  FailIf(CopySettle(extCopy_, extBak_, extNew_));
  FailIf(RecSync(usersNew_));
  FailIf(RecSync(extNew_));
  FailIf(RecStamp(usersNew_, &state_.users.mark.fresh));
  FailIf(RecStamp(extNew_, &state_.ext.mark.fresh));
  // The journal's entry is whole and on the disk before the marker.
  if (journal_.begun()) {
    if (changes_) {
      for (const std::string& line : changes_->Closing(journal_.entry())) journal_.Write(line);
    }
    journal_.Seal(journalUsers_, state_.users.mark.fresh.id, state_.ext.mark.fresh.id);
  }
  FailIf(RecClose(usersNew_));
  FailIf(RecClose(extNew_));
  FailIf(RecClose(usersBak_));
  FailIf(RecClose(extBak_));
  PutInPlace();
  journalOn_ = false;
  FailIf(journal_.Close());
  // A break now finds the pass done: the report says so, for a pass run
  // again would make these files the backups.
  end_.undo = [this] { SayDone(); };
  state_ = PassState{};
  done_ = true;

  ClearProgressRow(con_);
  end_.undo = nullptr;
}

PassCounts::Level& PassCounts::Waiting(uint16_t level) {
  Level& tally = byLevel[level];
  ++tally.waiting;
  return tally;
}

void PassCounts::Level::LookedUp(const std::string& name) {
  if (lookedUp) return;
  lookedUp = true;
  templateName = name;
}

std::string ValidatedCountLine(const PassCounts& counts) {
  uint64_t waiting =
      counts.validated + counts.noValpathEntry + counts.templateNotFound + counts.zeroExpireDays;
  return "Validated " + std::to_string(counts.validated) + " of " + std::to_string(waiting) +
         " waiting users";
}

void Pass::Validate(const std::string& VALdesc) {
  Trace(log_, "Procedure Validate(VALdesc: String);");
  switch (ChooseTemplate(dirs_, log_, templateFile_, TemplateRec, VALdesc)) {
    case TemplateChoice::kNoValpathEntry:
      ++counts_.noValpathEntry;
      return;
    case TemplateChoice::kNotFound:
      ++counts_.templateNotFound;
      return;
    case TemplateChoice::kNoDays:
      ++counts_.zeroExpireDays;
      return;
    case TemplateChoice::kApply:
      break;
  }
  ++counts_.validated;
  const TemplateRecord& t = TemplateRec;
  // The name found, upper-cased, is the name searched for.
  const std::string& name = VALdesc;

  LogWrite(log_, "Validated " + user::Name(UserRec) + " using " + name + " template",
           kLogValidation);
  con_.Write(" - " + name + " template (" + std::to_string(user::Level(UserRec)) + " \xC4\xC4> " +
             std::to_string(tmpl::Level(t)) + ")");
  con_.LineEnd();
  const UserRecord userBefore = UserRec;
  const ExtUserRecord extBefore = ExtUserRec;
  ApplyTemplate(log_, today_, t, UserRec, ExtUserRec);
  JournalValidated(userBefore, extBefore, name);
}

void Pass::JournalLine(const std::string& line) {
  if (!journal_.begun()) {
    LocalTime now = env_.Now();
    char date[32], time[32];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", unsigned{now.year}, unsigned{now.month},
                  unsigned{now.day});
    std::snprintf(time, sizeof time, "%02u:%02u:%02u", unsigned{now.hour}, unsigned{now.minute},
                  unsigned{now.second});
    uint64_t n = journal_.entry();
    journal_.Begin(changes_ ? RevertLine(n, date, time, changes_->of()) : PassLine(n, date, time),
                   state_.access);
  }
  journal_.Write(line);
}

void Pass::JournalValidated(const UserRecord& user, const ExtUserRecord& ext,
                            const std::string& templateName) {
  // A Validate of its own, outside a pass, has no journal.
  if (!journalOn_) return;
  if (journalTemplates_.insert(templateName).second) {
    JournalLine(TemplateLine(journal_.entry(), templateName, TemplateRec));
  }
  JournalUser u;
  u.entry = journal_.entry();
  u.record = record_;
  u.name = user::Name(user);
  u.templateName = templateName;
  u.changes = ChangesOf(user, ext, UserRec, ExtUserRec);
  ++journalUsers_;
  JournalLine(UserLine(u));
}

void Pass::ChangeUser() {
  JournalUser line;
  std::string logLine;
  if (!changes_->Change(record_, UserRec, ExtUserRec, &line, &logLine)) return;
  ++counts_.validated;
  line.entry = journal_.entry();
  LogWrite(log_, logLine, kLogValidation);
  ++journalUsers_;
  JournalLine(BackLine(line));
}

void Pass::SettleNewFiles() {
  if (RecIsOpen(usersNew_) && RecIsOpen(usersBak_)) {
    (void)CopySettle(usersCopy_, usersBak_, usersNew_);
  }
  if (RecIsOpen(extNew_) && RecIsOpen(extBak_)) (void)CopySettle(extCopy_, extBak_, extNew_);
}

void Pass::FlushNewFiles() {
  SettleNewFiles();
  if (RecIsOpen(usersNew_)) (void)RecFlush(usersNew_);
  if (RecIsOpen(extNew_)) (void)RecFlush(extNew_);
}

}  // namespace quillet
