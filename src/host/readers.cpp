#include "host/readers.h"

#include <string>

#include "host/host_dirs.h"
#include "platform/end.h"

namespace quillet {

namespace {

using Opener = void (*)(const HostDirs&, RecordFile&);

// The lazy read: a handle that is not open yet is opened by the reader's own
// opener and read again. Any other failure ends the run, since keeping the
// previous record in the buffer would write that user a second time.
RecordRead LazyView(const HostDirs& dirs, RecordFile& rf, const uint8_t** rec, Opener open) {
  RecordRead r = RecView(rf, rec);
  if (r.code == kFileNotOpen) {
    open(dirs, rf);
    r = RecView(rf, rec);
  }
  FailIf(r.code);
  return r;
}

RecordRead LazyRead(const HostDirs& dirs, RecordFile& rf, uint8_t* rec, Opener open) {
  const uint8_t* in = nullptr;
  RecordRead r = LazyView(dirs, rf, &in, open);
  RecCopyOut(rf, r, in, rec);
  return r;
}

void OpenFatal(const HostDirs& dirs, RecordFile& rf, const std::string& path, size_t recordSize) {
  FailIf(RecOpen(dirs.env(), rf, path, recordSize));
}

}  // namespace

RecordRead ReadUserRec(const HostDirs& dirs, RecordFile& rf, UserRecord& rec) {
  return LazyRead(dirs, rf, rec.data(), OpenUserFile);
}

RecordRead ReadExtRec(const HostDirs& dirs, RecordFile& rf, ExtUserRecord& rec) {
  return LazyRead(dirs, rf, rec.data(), OpenExtFile);
}

RecordRead ViewTemplateRec(const HostDirs& dirs, RecordFile& rf, const uint8_t** rec) {
  return LazyView(dirs, rf, rec, OpenTemplateFile);
}

void OpenUserFile(const HostDirs& dirs, RecordFile& rf) {
  OpenFatal(dirs, rf, dirs.UserDir() + "USERS.BBS", kUserRecordSize);
}

void OpenExtFile(const HostDirs& dirs, RecordFile& rf) {
  OpenFatal(dirs, rf, dirs.UserDir() + "USERSPB.BBS", kExtUserRecordSize);
}

void OpenTemplateFile(const HostDirs& dirs, RecordFile& rf) {
  OpenFatal(dirs, rf, dirs.SystemDir() + "TEMPLATE.PB", kTemplateRecordSize);
}

}  // namespace quillet
