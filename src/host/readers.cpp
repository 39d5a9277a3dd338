#include "host/readers.h"

#include <string>

#include "host/board_names.h"
#include "host/host_dirs.h"
#include "platform/end.h"
#include "platform/env.h"

namespace quillet {

namespace {

// The lazy read: a handle that is not open yet is opened by `open` and read
// again. Any other failure ends the run, since keeping the previous record
// in the buffer would write that user a second time. `open` is called only
// for a handle that is not open, so a read of an open one costs nothing more.
template <typename Open>
RecordRead LazyView(RecordFile& rf, const uint8_t** rec, const Open& open) {
  RecordRead r = RecView(rf, rec);
  if (r.code == kFileNotOpen) {
    open();
    r = RecView(rf, rec);
  }
  FailIf(r.code);
  return r;
}

template <typename Open>
RecordRead LazyRead(RecordFile& rf, uint8_t* rec, const Open& open) {
  const uint8_t* in = nullptr;
  RecordRead r = LazyView(rf, &in, open);
  RecCopyOut(rf, r, in, rec);
  return r;
}

void OpenFatal(Env& env, RecordFile& rf, const std::string& dir, std::string_view name,
               size_t recordSize) {
  FailIf(RecOpen(env, rf, dir + std::string(name), recordSize));
}

}  // namespace

RecordRead ReadUserRec(Env& env, const std::string& userDir, RecordFile& rf, UserRecord& rec) {
  return LazyRead(rf, rec.data(), [&] { OpenUserFile(env, userDir, rf); });
}

RecordRead ReadExtRec(Env& env, const std::string& userDir, RecordFile& rf, ExtUserRecord& rec) {
  return LazyRead(rf, rec.data(), [&] { OpenExtFile(env, userDir, rf); });
}

RecordRead ReadUserRec(const HostDirs& dirs, RecordFile& rf, UserRecord& rec) {
  return LazyRead(rf, rec.data(), [&] { OpenUserFile(dirs, rf); });
}

RecordRead ReadExtRec(const HostDirs& dirs, RecordFile& rf, ExtUserRecord& rec) {
  return LazyRead(rf, rec.data(), [&] { OpenExtFile(dirs, rf); });
}

RecordRead ViewTemplateRec(const HostDirs& dirs, RecordFile& rf, const uint8_t** rec) {
  return LazyView(rf, rec, [&] { OpenTemplateFile(dirs, rf); });
}

void OpenUserFile(Env& env, const std::string& userDir, RecordFile& rf) {
  OpenFatal(env, rf, userDir, kUsersName, kUserRecordSize);
}

void OpenExtFile(Env& env, const std::string& userDir, RecordFile& rf) {
  OpenFatal(env, rf, userDir, kExtName, kExtUserRecordSize);
}

void OpenUserFile(const HostDirs& dirs, RecordFile& rf) {
  OpenUserFile(dirs.env(), dirs.UserDir(), rf);
}

void OpenExtFile(const HostDirs& dirs, RecordFile& rf) {
  OpenExtFile(dirs.env(), dirs.UserDir(), rf);
}

void OpenTemplateFile(const HostDirs& dirs, RecordFile& rf) {
  OpenFatal(dirs.env(), rf, dirs.SystemDir(), kTemplateName, kTemplateRecordSize);
}

}  // namespace quillet
