#ifndef QUILLET_HOST_READERS_H_
#define QUILLET_HOST_READERS_H_

#include <string>

#include "host/record_file.h"
#include "host/records.h"

namespace quillet {

class Env;
class HostDirs;

// Lazy readers: a handle that is not open is opened by the reader's opener
// first. A read failure other than the end of the file is fatal; the end
// leaves the buffer as it was. The result's code is always 0.
//
// A pass hands the user-file readers the user directory it found once
// (ending in a backslash), so that every step of it works in that one
// directory; the forms over a HostDirs look the directory up again at
// every open, for a caller that reads without a pass.
RecordRead ReadUserRec(Env& env, const std::string& userDir, RecordFile& rf, UserRecord& rec);
RecordRead ReadExtRec(Env& env, const std::string& userDir, RecordFile& rf, ExtUserRecord& rec);
RecordRead ReadUserRec(const HostDirs& dirs, RecordFile& rf, UserRecord& rec);
RecordRead ReadExtRec(const HostDirs& dirs, RecordFile& rf, ExtUserRecord& rec);
// The read of the template file hands out the record in place (RecView): a
// search that compares every template copies only the one it keeps.
RecordRead ViewTemplateRec(const HostDirs& dirs, RecordFile& rf, const uint8_t** rec);

// Openers; a failed open is fatal.
void OpenUserFile(Env& env, const std::string& userDir, RecordFile& rf);  // USERS.BBS
void OpenExtFile(Env& env, const std::string& userDir, RecordFile& rf);   // USERSPB.BBS
void OpenUserFile(const HostDirs& dirs, RecordFile& rf);                  // UserDir + USERS.BBS
void OpenExtFile(const HostDirs& dirs, RecordFile& rf);                   // UserDir + USERSPB.BBS
void OpenTemplateFile(const HostDirs& dirs, RecordFile& rf);              // SystemDir + TEMPLATE.PB

}  // namespace quillet

#endif  // QUILLET_HOST_READERS_H_
