// The tool's records read through the host's record file, so the tool and
// the pass read a user base by one buffering.

#include "record_reader.h"

#include "tool_error.h"

namespace quillet::bbsfile {

RecordReader::RecordReader(Env& env, const std::string& path, size_t recordSize) : path_(path) {
  // Read access only: the tool changes nothing, and a board's files it may
  // read but not write (a backup made read-only, another account's board)
  // are still shown.
  if (Code c = RecOpenReadOnly(env, file_, path, recordSize); c != kOk) {
    Fail("cannot open", path, c);
  }
  records_ = RecLength(file_) / recordSize;
  size_t partBytes = static_cast<size_t>(RecLength(file_) % recordSize);
  if (partBytes == 0) return;
  // The fragment is read first, so the records can stream after it.
  Code c = RecSeek(file_, records_);
  if (c == kOk) {
    const uint8_t* bytes = nullptr;
    RecordRead read = RecView(file_, &bytes);
    c = read.code;
    size_t have = read.status == ReadStatus::kRecord ? recordSize
                  : read.status == ReadStatus::kPart ? read.partBytes
                                                     : 0;
    if (c == kOk && have < partBytes) c = kDiskReadError;
    if (c == kOk) part_.assign(reinterpret_cast<const char*>(bytes), partBytes);
  }
  if (c == kOk) c = RecSeek(file_, 0);
  if (c != kOk) Fail("cannot read", path, c);
}

const uint8_t* RecordReader::Next() {
  if (RecNext(file_) == records_) return nullptr;
  const uint8_t* rec = nullptr;
  RecordRead read = RecView(file_, &rec);
  if (read.code != kOk) Fail("cannot read", path_, read.code);
  // Fewer bytes than the file held at open: it shrank under us.
  if (read.status != ReadStatus::kRecord) Fail("cannot read", path_, kDiskReadError);
  return rec;
}

}  // namespace quillet::bbsfile
