#ifndef QUILLET_HOST_READERS_H_
#define QUILLET_HOST_READERS_H_

#include "host/record_file.h"
#include "host/records.h"

namespace quillet {

struct Program;

// Lazy readers: a handle that is not open is opened by the reader's opener
// first. A read failure other than the end of the file is fatal; the end
// leaves the buffer as it was. The result's code is always 0.
RecordRead ReadUserRec(Program& p, RecordFile& rf, UserRecord& rec);
RecordRead ReadExtRec(Program& p, RecordFile& rf, ExtUserRecord& rec);
RecordRead ReadTemplateRec(Program& p, RecordFile& rf, TemplateRecord& rec);
// The same read of the template file, handing out the record in place
// (RecView): a search that compares every template copies only the one it
// keeps.
RecordRead ViewTemplateRec(Program& p, RecordFile& rf, const uint8_t** rec);

// Openers; a failed open is fatal.
void OpenUserFile(Program& p, RecordFile& rf);      // UserDir + USERS.BBS
void OpenExtFile(Program& p, RecordFile& rf);       // UserDir + USERSPB.BBS
void OpenTemplateFile(Program& p, RecordFile& rf);  // SystemDir + TEMPLATE.PB

}  // namespace quillet

#endif  // QUILLET_HOST_READERS_H_
