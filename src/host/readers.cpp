#include "host/readers.h"

#include <string>

#include "host/host_dirs.h"
#include "platform/end.h"
#include "run/program.h"

namespace quillet {

namespace {

using Opener = void (*)(Program&, RecordFile&);

// The lazy read: a handle that is not open yet is opened by the reader's own
// opener and read again. Any other failure ends the run, since keeping the
// previous record in the buffer would write that user a second time.
RecordRead LazyView(Program& p, RecordFile& rf, const uint8_t** rec, Opener open) {
  RecordRead r = RecView(rf, rec);
  if (r.code == kFileNotOpen) {
    open(p, rf);
    r = RecView(rf, rec);
  }
  FailIf(r.code);
  return r;
}

RecordRead LazyRead(Program& p, RecordFile& rf, uint8_t* rec, Opener open) {
  const uint8_t* in = nullptr;
  RecordRead r = LazyView(p, rf, &in, open);
  RecCopyOut(rf, r, in, rec);
  return r;
}

void OpenFatal(Program& p, RecordFile& rf, const std::string& path, size_t recordSize) {
  FailIf(RecOpen(p.env, rf, path, recordSize));
}

}  // namespace

RecordRead ReadUserRec(Program& p, RecordFile& rf, UserRecord& rec) {
  return LazyRead(p, rf, rec.data(), OpenUserFile);
}

RecordRead ReadExtRec(Program& p, RecordFile& rf, ExtUserRecord& rec) {
  return LazyRead(p, rf, rec.data(), OpenExtFile);
}

RecordRead ReadTemplateRec(Program& p, RecordFile& rf, TemplateRecord& rec) {
  return LazyRead(p, rf, rec.data(), OpenTemplateFile);
}

RecordRead ViewTemplateRec(Program& p, RecordFile& rf, const uint8_t** rec) {
  return LazyView(p, rf, rec, OpenTemplateFile);
}

void OpenUserFile(Program& p, RecordFile& rf) {
  OpenFatal(p, rf, UserDir(p) + "USERS.BBS", kUserRecordSize);
}

void OpenExtFile(Program& p, RecordFile& rf) {
  OpenFatal(p, rf, UserDir(p) + "USERSPB.BBS", kExtUserRecordSize);
}

void OpenTemplateFile(Program& p, RecordFile& rf) {
  OpenFatal(p, rf, SystemDir(p) + "TEMPLATE.PB", kTemplateRecordSize);
}

}  // namespace quillet
