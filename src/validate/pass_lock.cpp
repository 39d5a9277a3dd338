#include "validate/pass_lock.h"

#include <memory>

#include "host/host_dirs.h"
#include "log/log.h"
#include "platform/end.h"
#include "platform/env.h"

namespace quillet {

namespace {

// Whoever runs the next pass (the board's account, or root's cron) must be
// able to open the file to lock it; a lock needs no write access.
constexpr uint32_t kLockReadable = 0444;
constexpr uint32_t kLockFileMode = 0644;

// A lock file that is made anew and deleted again by others as fast as it
// is taken is no lock at all.
constexpr int kLockTries = 3;

std::string LockPath(const std::string& dir) {
  return dir + std::string(kLockName);
}

// The line, then the end: a refusal (5), or the failure itself where it
// says more, such as a disk out of room or inodes for the new file (101).
[[noreturn]] void Refuse(LogChannel& log, std::string_view why, Code code = kAccessDenied) {
  LogWrite(log, std::string(kLockName) + std::string(why), kLogError);
  EndRun(static_cast<uint16_t>(code == kOk ? kAccessDenied : code));
}

void RefuseOdd(LogChannel& log, const EntryInfo& e) {
  if (!e.exists) return;
  if (e.link) Refuse(log, " is a link: delete it while no pass runs");
  if (!e.regular) Refuse(log, " is not a file: delete it while no pass runs");
}

// The lock file a pass makes belongs to the board, as its user files do:
// the owner, group and permission bits of USERS.BBS (of the backup when
// only that is there), readable by all.
void GiveBoardAccess(Env& env, const std::string& dir, File& lock) {
  FileAccess access;
  if (BoardAccess(env, dir, &access) != kOk || !access.known) {
    if (lock.GetAccess(&access) != kOk || !access.known) return;
    access.mode = kLockFileMode;
  }
  access.mode = (access.mode & 0666) | kLockReadable;
  bool ownerKept = true;
  (void)lock.SetAccess(access, &ownerKept);
}

// True when the name still leads to `lock` itself, not through a link.
// A file layer that cannot tell files apart is taken at its word.
bool NameLeadsTo(Env& env, const std::string& path, File& lock) {
  FileId id;
  if (lock.Identity(&id) != kOk || !id.known) return true;
  EntryInfo e;
  if (env.Inspect(path, &e) != kOk) return false;
  return e.exists && !e.link && e.regular && e.id == id;
}

}  // namespace

void RefuseOddLockFile(Env& env, LogChannel& log, const std::string& dir) {
  EntryInfo e;
  Code code = env.Inspect(LockPath(dir), &e);
  if (code == kPathNotFound) return;
  if (code != kOk) Refuse(log, " cannot be opened to lock the user files", code);
  RefuseOdd(log, e);
}

std::unique_ptr<File> LockUserBase(Env& env, LogChannel& log, const std::string& dir) {
  const std::string path = LockPath(dir);
  for (int tries = 0; tries < kLockTries; ++tries) {
    EntryInfo before;
    Code code = env.Inspect(path, &before);
    if (code == kPathNotFound) return nullptr;
    if (code != kOk) Refuse(log, " cannot be opened to lock the user files", code);
    RefuseOdd(log, before);
    std::unique_ptr<File> file;
    code = env.Open(path, OpenMode::kLock, &file);
    if (code == kPathNotFound) return nullptr;  // the directory went meanwhile
    if (code != kOk) {
      // Told apart from a plain refusal when something took the name meanwhile.
      EntryInfo now;
      if (env.Inspect(path, &now) == kOk) RefuseOdd(log, now);
      Refuse(log, " cannot be opened to lock the user files", code);
    }
    if (!before.exists) GiveBoardAccess(env, dir, *file);
    code = file->Lock();
    if (code == kAccessDenied) {
      LogWrite(log, std::string(kLockedLine), kLogError);
      EndRun(kAccessDenied);
    }
    // Whatever kept the lock from being taken (no locks left on the file
    // system, a disk error), the pass has none and must not run: a refusal.
    if (code != kOk) Refuse(log, " cannot be locked");
    // Deleted or replaced between the open and the lock: the lock belongs
    // to whatever the name leads to now.
    if (NameLeadsTo(env, path, *file)) return file;
  }
  Refuse(log, " is changed as fast as it is locked");
}

bool RelockIfMoved(Env& env, LogChannel& log, const std::string& dir, std::unique_ptr<File>& lock) {
  if (!lock || NameLeadsTo(env, LockPath(dir), *lock)) return false;
  // Let go first: the old lock's hold on the directory would stop the new one.
  UnlockUserBase(lock);
  lock = LockUserBase(env, log, dir);
  return true;
}

void UnlockUserBase(std::unique_ptr<File>& lock) {
  if (lock) (void)lock->Close();
  lock.reset();
}

}  // namespace quillet
