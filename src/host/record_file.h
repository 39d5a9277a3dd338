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

struct RecordRead;

// A handle on a headerless file of fixed-size records: its path, record
// size, whether it is open, and the next record. Reads and writes go through
// a large buffer, so a pass makes few system calls. Only the routines below
// see inside it.
struct RecordFile {
 private:
  friend Code RecOpen(Env& env, RecordFile& rf, const std::string& path, size_t recordSize);
  friend Code RecOpenReadOnly(Env& env, RecordFile& rf, const std::string& path, size_t recordSize);
  friend Code RecCreate(Env& env, RecordFile& rf, const std::string& path, size_t recordSize);
  friend Code RecCreateNew(Env& env, RecordFile& rf, const std::string& path, size_t recordSize);
  friend bool RecIsOpen(const RecordFile& rf);
  friend uint64_t RecNext(const RecordFile& rf);
  friend uint64_t RecLength(const RecordFile& rf);
  friend uint64_t RecBytePos(const RecordFile& rf);
  friend bool RecBuffered(const RecordFile& rf);
  friend RecordRead RecViewFilling(RecordFile& rf, const uint8_t** rec);
  friend RecordRead RecView(RecordFile& rf, const uint8_t** rec);
  friend void RecCopyOut(const RecordFile& rf, const RecordRead& read, const uint8_t* in,
                         uint8_t* rec);
  friend Code RecWrite(RecordFile& rf, const uint8_t* rec);
  friend Code RecWriteBytes(RecordFile& rf, const uint8_t* data, size_t n);
  friend Code RecAtEnd(RecordFile& rf, bool* atEnd);
  friend Code RecSeek(RecordFile& rf, uint64_t record);
  friend Code RecCopyRange(RecordFile& out, RecordFile& from, uint64_t offset, uint64_t n,
                           uint64_t* copied);
  friend Code RecCopyBuffered(RecordFile& out, RecordFile& from, uint64_t offset, uint64_t n);
  friend Code RecGetAccess(RecordFile& rf, FileAccess* access);
  friend Code RecSetAccess(RecordFile& rf, const FileAccess& access, bool* ownerKept);
  friend Code RecStamp(RecordFile& rf, FileStamp* stamp);
  friend Code RecFlush(RecordFile& rf);
  friend Code RecSync(RecordFile& rf);
  friend Code RecClose(RecordFile& rf);

  // The buffering under the routines (record_file.cpp).
  static void ResetState(RecordFile& rf);
  static Code Bind(RecordFile& rf, const std::string& path, size_t recordSize);
  static Code Open(Env& env, RecordFile& rf, const std::string& path, size_t recordSize,
                   OpenMode mode);
  static Code Create(Env& env, RecordFile& rf, const std::string& path, size_t recordSize,
                     OpenMode mode);
  static Code FlushOutput(RecordFile& rf);
  static Code Refill(RecordFile& rf);
  static Code StartWriting(RecordFile& rf);
  static Code StartReading(RecordFile& rf);
  static Code SeekByte(RecordFile& rf, uint64_t pos);
  static Code Append(RecordFile& rf, const uint8_t* data, size_t n);

  std::string path_;
  size_t recordSize_ = 0;
  std::unique_ptr<File> file_;  // set while open
  uint64_t next_ = 0;           // index of the next record
  IoBuffer buffer_;
  size_t bufferPos_ = 0;   // next byte of `buffer_` to hand out or fill
  size_t bufferLen_ = 0;   // bytes of `buffer_` that hold read data
  bool writing_ = false;   // `buffer_` holds output not yet handed to the OS
  uint64_t fileSize_ = 0;  // length at open, for the end test of a read handle
  uint64_t bytePos_ = 0;   // byte position of the next record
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
// Opens an existing file for reading only, for a reader that never writes:
// a file without write permission opens too.
Code RecOpenReadOnly(Env& env, RecordFile& rf, const std::string& path, size_t recordSize);
// Creates the file empty (an existing one is truncated).
Code RecCreate(Env& env, RecordFile& rf, const std::string& path, size_t recordSize);
// Creates the file empty where no file of that name is (5 where one is).
Code RecCreateNew(Env& env, RecordFile& rf, const std::string& path, size_t recordSize);
inline bool RecIsOpen(const RecordFile& rf) {
  return rf.file_ != nullptr;
}
// The index of the next record.
inline uint64_t RecNext(const RecordFile& rf) {
  return rf.next_;
}
// The file's length as the handle knows it: at open, where a read met its
// real end earlier, or as far as writes took it.
inline uint64_t RecLength(const RecordFile& rf) {
  return rf.fileSize_;
}
// The byte position of the next read or write.
inline uint64_t RecBytePos(const RecordFile& rf) {
  return rf.bytePos_;
}
// Reads the next record into `rec` (recordSize bytes). At the end: kEnd, and
// `rec` is untouched; a trailing fragment: kPart, its bytes at the front of
// `rec` and the rest untouched.
RecordRead RecRead(RecordFile& rf, uint8_t* rec);
// True when the next whole record already lies in the buffer, so the next
// RecRead or RecView leaves the buffer's bytes where they are.
inline bool RecBuffered(const RecordFile& rf) {
  return rf.file_ != nullptr && !rf.writing_ && rf.bufferLen_ - rf.bufferPos_ >= rf.recordSize_;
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
  *rec = rf.buffer_.data() + rf.bufferPos_;
  rf.bufferPos_ += rf.recordSize_;
  rf.bytePos_ += rf.recordSize_;
  ++rf.next_;
  RecordRead result;
  result.status = ReadStatus::kRecord;
  return result;
}
// Copies what a view handed out to `rec`: the whole record, or the part's
// bytes to its front; at the end nothing.
void RecCopyOut(const RecordFile& rf, const RecordRead& read, const uint8_t* in, uint8_t* rec);
// Appends one record (recordSize bytes).
Code RecWrite(RecordFile& rf, const uint8_t* rec);
// Appends `n` raw bytes: the part record at the end of a file, or bytes
// copied unchanged. The next record is then the one the position lies in.
Code RecWriteBytes(RecordFile& rf, const uint8_t* data, size_t n);
// Tells whether the read position lies at or past the file's length at open
// (or its real end, once a read has met that earlier). No system call.
inline Code RecAtEnd(RecordFile& rf, bool* atEnd) {
  if (!RecIsOpen(rf)) return kFileNotOpen;
  *atEnd = rf.bytePos_ >= rf.fileSize_;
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
// The access of the open file, for a new file that takes it.
Code RecGetAccess(RecordFile& rf, FileAccess* access);
// Gives the open file `access`; `*ownerKept` says whether its owner and
// group could be set.
Code RecSetAccess(RecordFile& rf, const FileAccess& access, bool* ownerKept);
// The identity of the open file, for the commit record.
Code RecStamp(RecordFile& rf, FileStamp* stamp);
// Hands buffered output to the operating system.
Code RecFlush(RecordFile& rf);
// Flushes, then hands the file's data to the disk.
Code RecSync(RecordFile& rf);
// Flushes and closes, releasing the file and the buffer even when one of
// the two fails; a handle that is not open gives 103.
Code RecClose(RecordFile& rf);

}  // namespace quillet

#endif  // QUILLET_HOST_RECORD_FILE_H_
