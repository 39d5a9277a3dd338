#include "host/record_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quillet {

namespace {

// Large enough that a pass over a big user base makes few system calls, small
// enough that the five handles of a run stay far below the program's memory
// budget.
constexpr size_t kBufferSize = 256 * 1024;

// Clears everything but the path and the record size.
void ResetState(RecordFile& rf) {
  rf.file.reset();
  rf.buffer.used = 0;
  rf.bufferPos = 0;
  rf.bufferLen = 0;
  rf.writing = false;
  rf.fileSize = 0;
  rf.bytePos = 0;
  rf.next = 0;
}

// A handle that was open is closed first, as a DOS reopen did.
Code Bind(RecordFile& rf, const std::string& path, size_t recordSize) {
  Code code = RecIsOpen(rf) ? RecClose(rf) : kOk;
  ResetState(rf);
  rf.path = path;
  rf.recordSize = recordSize;
  return code;
}

// Hands the pending output to the file. Output that failed is dropped: it
// may have been written in part, and writing it again would double it.
Code FlushOutput(RecordFile& rf) {
  if (!rf.writing || rf.bufferPos == 0) return kOk;
  Code code = rf.file->Write(rf.buffer.data(), rf.bufferPos);
  rf.bufferPos = 0;
  return code;
}

// Moves the unread bytes to the front of the buffer and fills the rest from
// the file, until it is full or the file has no more.
Code Refill(RecordFile& rf) {
  size_t kept = rf.bufferLen - rf.bufferPos;
  if (kept > 0 && rf.bufferPos > 0) {
    std::memmove(rf.buffer.data(), rf.buffer.data() + rf.bufferPos, kept);
  }
  rf.bufferPos = 0;
  rf.bufferLen = kept;
  while (rf.bufferLen < rf.buffer.size()) {
    size_t asked = rf.buffer.size() - rf.bufferLen;
    size_t got = 0;
    Code code = rf.file->Read(rf.buffer.data() + rf.bufferLen, asked, &got);
    if (code != kOk) return code;
    rf.bufferLen += got;
    // A short read is the end of the file; asking again would cost a call.
    if (got < asked) break;
  }
  return kOk;
}

// Turns a handle that was read from into one that writes at the position of
// the next record (and back), so mixing the two never loses or skips bytes.
Code StartWriting(RecordFile& rf) {
  if (rf.writing) return kOk;
  if (rf.bufferLen > rf.bufferPos) {
    Code code = rf.file->Seek(rf.bytePos);
    if (code != kOk) return code;
  }
  rf.bufferPos = 0;
  rf.bufferLen = 0;
  if (rf.buffer.size() < kBufferSize) rf.buffer.resize(kBufferSize);
  rf.writing = true;
  return kOk;
}

Code StartReading(RecordFile& rf) {
  if (!rf.writing) return kOk;
  Code code = FlushOutput(rf);
  rf.writing = false;
  rf.bufferPos = 0;
  rf.bufferLen = 0;
  return code;
}

// Moves the read position to byte `pos`, inside the buffer where it lies
// there (the buffer holds the file's bytes from bytePos - bufferPos on).
Code SeekByte(RecordFile& rf, uint64_t pos) {
  Code code = StartReading(rf);
  if (code != kOk) return code;
  rf.next = pos / rf.recordSize;
  if (pos == rf.bytePos) return kOk;
  uint64_t bufferStart = rf.bytePos - rf.bufferPos;
  if (pos >= bufferStart && pos - bufferStart <= rf.bufferLen) {
    rf.bufferPos = static_cast<size_t>(pos - bufferStart);
    rf.bytePos = pos;
    return kOk;
  }
  rf.bufferPos = 0;
  rf.bufferLen = 0;
  rf.bytePos = pos;
  return rf.file->Seek(pos);
}

Code Append(RecordFile& rf, const uint8_t* data, size_t n) {
  if (!RecIsOpen(rf)) return kFileNotOpen;
  Code code = StartWriting(rf);
  if (code != kOk) return code;
  while (n > 0) {
    size_t room = rf.buffer.size() - rf.bufferPos;
    size_t take = std::min(room, n);
    std::memcpy(rf.buffer.data() + rf.bufferPos, data, take);
    rf.bufferPos += take;
    rf.bytePos += take;
    data += take;
    n -= take;
    if (rf.bufferPos == rf.buffer.size()) {
      code = FlushOutput(rf);
      if (code != kOk) return code;
    }
  }
  rf.fileSize = std::max(rf.fileSize, rf.bytePos);
  return kOk;
}

}  // namespace

Code RecOpen(Env& env, RecordFile& rf, const std::string& path, size_t recordSize) {
  Code code = Bind(rf, path, recordSize);
  if (code != kOk) return code;
  std::unique_ptr<File> file;
  code = env.Open(path, OpenMode::kReadWrite, &file);
  if (code != kOk) return code;
  uint64_t size = 0;
  code = file->Size(&size);
  if (code != kOk) {
    file->Close();
    return code;
  }
  rf.file = std::move(file);
  rf.fileSize = size;
  // A small file (the template file is read once per validated user) needs
  // no more buffer than its own length.
  uint64_t want = std::max<uint64_t>(size, recordSize);
  rf.buffer.resize(
      static_cast<size_t>(std::min<uint64_t>(want, std::max(kBufferSize, recordSize))));
  return kOk;
}

namespace {

Code Create(Env& env, RecordFile& rf, const std::string& path, size_t recordSize, OpenMode mode) {
  Code code = Bind(rf, path, recordSize);
  if (code != kOk) return code;
  std::unique_ptr<File> file;
  code = env.Open(path, mode, &file);
  if (code != kOk) return code;
  rf.file = std::move(file);
  rf.buffer.resize(std::max(kBufferSize, recordSize));
  rf.writing = true;
  return kOk;
}

}  // namespace

Code RecCreate(Env& env, RecordFile& rf, const std::string& path, size_t recordSize) {
  return Create(env, rf, path, recordSize, OpenMode::kCreate);
}

Code RecCreateNew(Env& env, RecordFile& rf, const std::string& path, size_t recordSize) {
  return Create(env, rf, path, recordSize, OpenMode::kCreateNew);
}

RecordRead RecViewFilling(RecordFile& rf, const uint8_t** rec) {
  RecordRead result;
  *rec = nullptr;
  if (!RecIsOpen(rf)) {
    result.code = kFileNotOpen;
    return result;
  }
  result.code = StartReading(rf);
  if (result.code != kOk) return result;
  if (rf.bufferLen - rf.bufferPos < rf.recordSize) {
    result.code = Refill(rf);
    if (result.code != kOk) return result;
  }
  if (RecBuffered(rf)) return RecView(rf, rec);
  // Less than a record is left: the file has ended here, whatever its
  // length was at open. From now on the end test says so, and a loop over
  // the records cannot run forever.
  size_t have = rf.bufferLen - rf.bufferPos;
  rf.fileSize = rf.bytePos + have;
  if (have == 0) {
    result.status = ReadStatus::kEnd;
    return result;
  }
  *rec = rf.buffer.data() + rf.bufferPos;
  rf.bufferPos += have;
  rf.bytePos += have;
  result.status = ReadStatus::kPart;
  result.partBytes = have;
  return result;
}

void RecCopyOut(const RecordFile& rf, const RecordRead& read, const uint8_t* in, uint8_t* rec) {
  if (read.status == ReadStatus::kRecord) {
    std::memcpy(rec, in, rf.recordSize);
  } else if (read.status == ReadStatus::kPart) {
    std::memcpy(rec, in, read.partBytes);
  }
}

RecordRead RecRead(RecordFile& rf, uint8_t* rec) {
  const uint8_t* in = nullptr;
  RecordRead result = RecView(rf, &in);
  RecCopyOut(rf, result, in, rec);
  return result;
}

Code RecWrite(RecordFile& rf, const uint8_t* rec) {
  Code code = Append(rf, rec, rf.recordSize);
  if (code == kOk) ++rf.next;
  return code;
}

Code RecWriteBytes(RecordFile& rf, const uint8_t* data, size_t n) {
  return Append(rf, data, n);
}

Code RecSeek(RecordFile& rf, uint64_t record) {
  if (!RecIsOpen(rf)) return kFileNotOpen;
  return SeekByte(rf, record * rf.recordSize);
}

Code RecCopyRange(RecordFile& out, RecordFile& from, uint64_t offset, uint64_t n,
                  uint64_t* copied) {
  *copied = 0;
  if (!RecIsOpen(out) || !RecIsOpen(from)) return kFileNotOpen;
  Code code = StartWriting(out);
  if (code == kOk) code = FlushOutput(out);
  if (code != kOk) return code;
  code = out.file->CopyRange(*from.file, offset, n, copied);
  out.bytePos += *copied;
  out.next = out.bytePos / out.recordSize;
  out.fileSize = std::max(out.fileSize, out.bytePos);
  return code;
}

Code RecCopyBuffered(RecordFile& out, RecordFile& from, uint64_t offset, uint64_t n) {
  if (!RecIsOpen(out) || !RecIsOpen(from)) return kFileNotOpen;
  uint64_t back = from.bytePos;
  Code code = SeekByte(from, offset);
  while (code == kOk && n > 0) {
    if (from.bufferPos == from.bufferLen) {
      code = Refill(from);
      if (code != kOk) break;
      // The file ended before the range did.
      if (from.bufferLen == 0) return kDiskReadError;
    }
    size_t take = static_cast<size_t>(std::min<uint64_t>(from.bufferLen - from.bufferPos, n));
    code = Append(out, from.buffer.data() + from.bufferPos, take);
    from.bufferPos += take;
    from.bytePos += take;
    n -= take;
  }
  out.next = out.bytePos / out.recordSize;
  if (code != kOk) return code;
  return SeekByte(from, back);
}

Code RecFlush(RecordFile& rf) {
  if (!RecIsOpen(rf)) return kFileNotOpen;
  return FlushOutput(rf);
}

Code RecSync(RecordFile& rf) {
  if (!RecIsOpen(rf)) return kFileNotOpen;
  Code code = FlushOutput(rf);
  if (code != kOk) return code;
  return rf.file->Sync();
}

Code RecClose(RecordFile& rf) {
  if (!RecIsOpen(rf)) return kFileNotOpen;
  Code flushed = FlushOutput(rf);
  Code closed = rf.file->Close();
  ResetState(rf);
  return flushed != kOk ? flushed : closed;
}

}  // namespace quillet
