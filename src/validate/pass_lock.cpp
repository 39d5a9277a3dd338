#include "validate/pass_lock.h"

#include <memory>

#include "log/log.h"
#include "platform/end.h"
#include "platform/env.h"

namespace quillet {

namespace {

// Whoever runs the next pass (the board's account, or root's cron) must be
// able to open the file to lock it; a lock needs no write access.
constexpr uint32_t kLockFileMode = 0644;

Code OpenLockFile(Env& env, const std::string& path, std::unique_ptr<File>* file) {
  Code code = env.Open(path, OpenMode::kReadOnly, file);
  if (code != kFileNotFound) return code;
  code = env.Open(path, OpenMode::kCreate, file);
  if (code != kOk) return code;
  FileAccess access;
  code = (*file)->GetAccess(&access);
  if (code != kOk || !access.known) return code;
  access.mode = kLockFileMode;
  bool ownerKept = true;
  return (*file)->SetAccess(access, &ownerKept);
}

}  // namespace

std::unique_ptr<File> LockUserBase(Env& env, LogChannel& log, const std::string& dir) {
  std::unique_ptr<File> file;
  Code code = OpenLockFile(env, dir + std::string(kLockName), &file);
  if (code == kPathNotFound) return nullptr;
  FailIf(code);
  code = file->Lock();
  if (code == kAccessDenied) {
    LogWrite(log, std::string(kLockedLine), kLogError);
  }
  FailIf(code);
  return file;
}

void UnlockUserBase(std::unique_ptr<File>& lock) {
  if (lock) (void)lock->Close();
  lock.reset();
}

}  // namespace quillet
