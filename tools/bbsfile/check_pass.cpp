// The forecast of bbsfile check: the steps of `quillet V` in the program's
// order, through its own settings reader, host directories, readers, level
// lookup, template search, spellings check and marker reader, over a file
// layer that refuses every change. Where the pass would change a file
// (rename, create, lock) the forecast only looks whether it could.

#include <cerrno>
#include <string>
#include <vector>

#include "check.h"
#include "host/host_dirs.h"
#include "host/readers.h"
#include "host/record_file.h"
#include "host/records.h"
#include "log/log.h"
#include "log/trace.h"
#include "platform/end.h"
#include "platform/failure.h"
#include "platform/screen_console.h"
#include "progress.h"
#include "run/quillet.h"
#include "settings/ini_file.h"
#include "settings/settings.h"
#include "validate/eligible.h"
#include "validate/level_lookup.h"
#include "validate/log_path.h"
#include "validate/marker.h"
#include "validate/pass_lock.h"
#include "validate/spellings.h"
#include "validate/template_search.h"
#include "validate/user_links.h"

namespace quillet::bbsfile {

namespace {

bool Missing(Code c) {
  return c == kFileNotFound || c == kPathNotFound;
}

// The log file as LogOpen would find it, with the rights the pass will
// have (check has taken them): one that is there must take appending, a
// new one needs a directory this account may make names in. Either failure
// ends the run with 1, after the pass's own line that names the file and
// the reason, which goes to `line`.
void LookAtLog(ReadOnlyEnv& env, const std::string& workDir, const std::string& path,
               std::string* line) {
  std::vector<std::string> names;
  bool exists = env.Spellings(path, &names) == kOk && !names.empty();
  Resolved r = ResolveDos(workDir, env.drives(), path, !exists);
  std::string reason;
  if (r.code == kOk) {
    int refusal = WriteRefusal(r.native, !exists);
    if (refusal == 0 && !exists) return;
    if (refusal != 0) reason = ErrnoReason(refusal);
  }
  if (reason.empty()) {
    // Its directory is not there, or it is there and writable but no file
    // (a directory, a FIFO): the open fails as the pass's does, with its reason.
    SetLastFailureReason("");
    std::unique_ptr<File> f;
    Code c = env.Open(path, OpenMode::kReadWrite, &f);
    if (c == kOk) {
      (void)f->Close();
      return;
    }
    reason = LastFailureReason();
    if (reason.empty()) reason = CodeReason(c);
  }
  *line = LogOpenFailedMessage(path, exists, reason);
  EndRun(kInvalidFunction);
}

// The lock: a pass running now holds it. A missing lock file is made by the
// pass and locks at once.
void LookAtLock(Env& env, LogChannel& log, const std::string& dir) {
  std::unique_ptr<File> f;
  if (env.Open(dir + std::string(kLockName), OpenMode::kReadOnly, &f) != kOk) return;
  Code c = f->Lock();
  (void)f->Close();
  if (c == kAccessDenied) {
    LogWrite(log, "Another pass is running on this user base", kLogError);
    EndRun(kAccessDenied);
  }
}

// The pass's first new file: a user directory the account may not make
// names in fails it with 5.
void LookAtUserDir(Env& env, const std::string& dir) {
  EntryInfo e;
  if (env.Inspect(dir + ".", &e) == kOk && e.directory && !e.writable) EndRun(kAccessDenied);
}

bool There(Env& env, const std::string& path) {
  std::unique_ptr<File> f;
  Code c = env.Open(path, OpenMode::kReadOnly, &f);
  if (c == kOk) (void)f->Close();
  return !Missing(c);
}

// Which file a user file's records come from: the new file of a pass that
// was putting it in place (the next pass finishes that one first), the
// backup that a marker of the previous version names (it goes back under
// the live name first), else the live file, else an old backup.
std::string Source(Env& env, const std::string& dir, const UserFileNames& n, const PassMarker& m,
                   bool legacy) {
  if (m.committed && There(env, dir + std::string(n.fresh))) return std::string(n.fresh);
  if (legacy) return std::string(n.backup);
  if (!There(env, dir + std::string(n.live))) return std::string(n.backup);
  return std::string(n.live);
}

}  // namespace

Forecast ForecastPass(ReadOnlyEnv& env, const std::string& workDir) {
  Forecast f;
  ScreenConsole con;
  LogChannel log(env, con);
  EndPath end;
  HostDirs dirs(env);
  IniFile ini(env);
  LogInit(log, end);
  RecordFile users, ext, templates;
  try {
    f.step = step::kProgramIni;
    Settings s = ReadSettings(env, ini);
    f.settingsRead = true;
    f.logLevel = s.LOGLEVEL;
    f.logPath = s.LOGPATH;
    f.sectionAtLookup = ini.section().str();
    LogConfigure(log, kLogTag, s.LOGLEVEL, kProgName);
    f.step = step::kLogFile;
    // A CONFIG.PRO that cannot be read fails the run at its later step.
    (void)RefuseBoardFileAsLog(dirs, log, s.LOGPATH);
    // A log the run makes is given the board's access where it can be
    // found; what cannot be found the pass meets at its own later step.
    if (!s.LOGPATH.empty()) LookAtLog(env, workDir, s.LOGPATH.substr(0, 255), &f.line);
    LogWrite(log, std::string("Begin, ") + kProgName, kLogMilestone);
    LogWrite(log, "Running Validator", kLogMilestone);

    f.step = step::kConfig;
    std::string dir = dirs.UserDir();
    f.userDir = dir;
    f.step = step::kLock;
    RefuseOddLockFile(env, log, dir);
    LookAtLock(env, log, dir);
    f.step = step::kSpellings;
    CheckSpellings(dirs, log);
    f.step = step::kLinks;
    RefuseLinkedUserFiles(dirs, log);
    f.step = step::kMarker;
    PassMarker m = FindMarker(env, dir);
    f.marker = m.found;
    f.committed = m.committed;
    f.step = step::kCreate;
    LookAtUserDir(env, dir);
    f.step = step::kUserFiles;
    f.usersSource = Source(env, dir, kUsersFile, m, m.legacyUsers);
    LogWrite(log, "Opening to read: " + std::string(kUsersBackupName), kLogFileOpen);
    FailIf(RecOpen(env, users, dir + f.usersSource, kUserRecordSize));
    LogWrite(log, "Opening to write: USERS.BBS", kLogFileOpen);
    f.extSource = Source(env, dir, kExtFile, m, m.legacyExt);
    LogWrite(log, "Opening to read: " + std::string(kExtBackupName), kLogFileOpen);
    FailIf(RecOpen(env, ext, dir + f.extSource, kExtUserRecordSize));
    LogWrite(log, "Opening to write: USERSPB.BBS", kLogFileOpen);
    f.usersBytes = RecLength(users);
    f.extBytes = RecLength(ext);

    f.step = step::kValidating;
    UserRecord u{};
    ExtUserRecord x{};
    TemplateRecord t{};
    // A large board takes seconds: a terminal is shown how far it is.
    Progress progress("reading users", RecLength(users) / kUserRecordSize);
    for (uint64_t read = 0;;) {
      RecordRead r = ReadUserRec(dirs, users, u);
      if (r.status != ReadStatus::kRecord) break;
      progress.Step(++read);
      (void)ReadExtRec(dirs, ext, x);
      if (!Eligible(u)) continue;
      ++f.waiting;
      uint16_t level = user::Level(u);
      ++f.waitingAt[level];
      // The lookup and the search for every waiting user, as the pass does
      // them: the reader's section carries over from one lookup to the next.
      std::string name = NewLevel(log, ini, std::to_string(level));
      f.nameAt.emplace(level, name);
      if (ChooseTemplate(dirs, log, templates, t, name) != TemplateChoice::kApply) continue;
      ++f.validated;
      LogWrite(log, "Validated " + user::Name(u) + " using " + name + " template", kLogValidation);
    }
    f.step.clear();
  } catch (const RunEnd& e) {
    f.code = e.code;
    f.tag = log.tag();
    f.lastMsg = log.lastMsg();
  }
  (void)RecClose(users);
  (void)RecClose(ext);
  (void)RecClose(templates);
  return f;
}

}  // namespace quillet::bbsfile
