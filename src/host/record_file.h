#ifndef QUILLET_HOST_RECORD_FILE_H_
#define QUILLET_HOST_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/io_buffer.h"

namespace quillet {

// A handle on a headerless file of fixed-size records: its path, record
// size, whether it is open, and the next record. Reads and writes go through
// a large buffer, so a pass makes few system calls.
struct RecordFile {
  std::string path;
  size_t recordSize = 0;
  std::unique_ptr<File> file;  // set while open
  uint64_t next = 0;           // index of the next record
  // Buffering state, owned by record_file.cpp.
  IoBuffer buffer;
  size_t bufferPos = 0;   // next byte of `buffer` to hand out or fill
  size_t bufferLen = 0;   // bytes of `buffer` that hold read data
  bool writing = false;   // `buffer` holds output not yet handed to the OS
  uint64_t fileSize = 0;  // length at open, for the end test of a read handle
  uint64_t bytePos = 0;   // byte position of the next record
};

enum class ReadStatus {
  kRecord,  // a whole record was read
  kEnd,     // no byte left; the buffer is as it was
  kPart,    // fewer bytes than a record were left: end of whole records
};

struct RecordRead {
  Code code = kOk;  // 103 when the handle is not open; else a read failure
  ReadStatus status = ReadStatus::kEnd;
  size_t partBytes = 0;  // with kPart: that many bytes were copied to the front of the buffer
};

// Opens an existing file with read and write access asked, as DOS did.
Code RecOpen(Env& env, RecordFile& rf, const std::string& path, size_t recordSize);
// Creates the file empty (an existing one is truncated).
Code RecCreate(Env& env, RecordFile& rf, const std::string& path, size_t recordSize);
// Creates the file empty where no file of that name is (5 where one is).
Code RecCreateNew(Env& env, RecordFile& rf, const std::string& path, size_t recordSize);
inline bool RecIsOpen(const RecordFile& rf) {
  return rf.file != nullptr;
}
// Reads the next record into `rec` (recordSize bytes). At the end: kEnd, and
// `rec` is untouched; a trailing fragment: kPart, its bytes at the front of
// `rec` and the rest untouched.
RecordRead RecRead(RecordFile& rf, uint8_t* rec);
// True when the next whole record already lies in the buffer, so the next
// RecRead or RecView leaves the buffer's bytes where they are.
inline bool RecBuffered(const RecordFile& rf) {
  return rf.file != nullptr && !rf.writing && rf.bufferLen - rf.bufferPos >= rf.recordSize;
}
// RecView when the buffer must be filled first, or the handle is not open.
RecordRead RecViewFilling(RecordFile& rf, const uint8_t** rec);
// Like RecRead, but hands out where the record lies in the handle's buffer
// instead of copying it (kPart: the part's bytes). The place stays valid
// until the handle is next read with its buffer refilled, written, or
// closed; RecBuffered tells whether the next read needs no refill. A record
// that lies whole in the buffer is taken inline: a search over the template
// file takes nearly every template this way.
inline RecordRead RecView(RecordFile& rf, const uint8_t** rec) {
  if (!RecBuffered(rf)) return RecViewFilling(rf, rec);
  *rec = rf.buffer.data() + rf.bufferPos;
  rf.bufferPos += rf.recordSize;
  rf.bytePos += rf.recordSize;
  ++rf.next;
  RecordRead result;
  result.status = ReadStatus::kRecord;
  return result;
}
// Copies what a view handed out to `rec`: the whole record, or the part's
// bytes to its front; at the end nothing.
void RecCopyOut(const RecordFile& rf, const RecordRead& read, const uint8_t* in, uint8_t* rec);
// Appends one record (recordSize bytes).
Code RecWrite(RecordFile& rf, const uint8_t* rec);
// Appends `n` raw bytes: the part record at the end of a file.
Code RecWriteBytes(RecordFile& rf, const uint8_t* data, size_t n);
// Tells whether the read position lies at or past the file's length at open
// (or its real end, once a read has met that earlier). No system call.
inline Code RecAtEnd(RecordFile& rf, bool* atEnd) {
  if (!RecIsOpen(rf)) return kFileNotOpen;
  *atEnd = rf.bytePos >= rf.fileSize;
  return kOk;
}
// Moves the read position to record `record`; within the buffer when the
// record lies there, so a skip over records already read costs no call.
Code RecSeek(RecordFile& rf, uint64_t record);
// Appends bytes [offset, offset + n) of `from`'s file to `out` by the
// system's copy, after handing out's buffered output to its file. `*copied`
// says how many went; kCopyUnsupported that the system will not copy the
// rest. Leaves `from` as it was.
Code RecCopyRange(RecordFile& out, RecordFile& from, uint64_t offset, uint64_t n, uint64_t* copied);
// The same copy read through `from`'s buffer and written through out's;
// from's read position is put back where it was.
Code RecCopyBuffered(RecordFile& out, RecordFile& from, uint64_t offset, uint64_t n);
// Hands buffered output to the operating system.
Code RecFlush(RecordFile& rf);
// Flushes, then hands the file's data to the disk.
Code RecSync(RecordFile& rf);
// Flushes and closes, releasing the file and the buffer even when one of
// the two fails; a handle that is not open gives 103.
Code RecClose(RecordFile& rf);

}  // namespace quillet

#endif  // QUILLET_HOST_RECORD_FILE_H_
