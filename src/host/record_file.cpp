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

}  // namespace

// Clears everything but the path and the record size.
void RecordFile::ResetState(RecordFile& rf) {
  rf.file_.reset();
  rf.buffer_.used = 0;
  rf.bufferPos_ = 0;
  rf.bufferLen_ = 0;
  rf.writing_ = false;
  rf.fileSize_ = 0;
  rf.bytePos_ = 0;
  rf.next_ = 0;
}

// A handle that was open is closed first, as a DOS reopen did.
Code RecordFile::Bind(RecordFile& rf, const std::string& path, size_t recordSize) {
  Code code = RecIsOpen(rf) ? RecClose(rf) : kOk;
  ResetState(rf);
  rf.path_ = path;
  rf.recordSize_ = recordSize;
  return code;
}

// Hands the pending output to the file. Output that failed is dropped: it
// may have been written in part, and writing it again would double it.
Code RecordFile::FlushOutput(RecordFile& rf) {
  if (!rf.writing_ || rf.bufferPos_ == 0) return kOk;
  Code code = rf.file_->Write(rf.buffer_.data(), rf.bufferPos_);
  rf.bufferPos_ = 0;
  return code;
}

// Moves the unread bytes to the front of the buffer and fills the rest from
// the file, until it is full or the file has no more.
Code RecordFile::Refill(RecordFile& rf) {
  size_t kept = rf.bufferLen_ - rf.bufferPos_;
  if (kept > 0 && rf.bufferPos_ > 0) {
    std::memmove(rf.buffer_.data(), rf.buffer_.data() + rf.bufferPos_, kept);
  }
  rf.bufferPos_ = 0;
  rf.bufferLen_ = kept;
  while (rf.bufferLen_ < rf.buffer_.size()) {
    size_t asked = rf.buffer_.size() - rf.bufferLen_;
    size_t got = 0;
    Code code = rf.file_->Read(rf.buffer_.data() + rf.bufferLen_, asked, &got);
    if (code != kOk) return code;
    rf.bufferLen_ += got;
    // A short read is the end of the file; asking again would cost a call.
    if (got < asked) break;
  }
  return kOk;
}

// Turns a handle that was read from into one that writes at the position of
// the next record (and back), so mixing the two never loses or skips bytes.
Code RecordFile::StartWriting(RecordFile& rf) {
  if (rf.writing_) return kOk;
  if (rf.bufferLen_ > rf.bufferPos_) {
    Code code = rf.file_->Seek(rf.bytePos_);
    if (code != kOk) return code;
  }
  rf.bufferPos_ = 0;
  rf.bufferLen_ = 0;
  if (rf.buffer_.size() < kBufferSize) rf.buffer_.resize(kBufferSize);
  rf.writing_ = true;
  return kOk;
}

Code RecordFile::StartReading(RecordFile& rf) {
  if (!rf.writing_) return kOk;
  Code code = FlushOutput(rf);
  rf.writing_ = false;
  rf.bufferPos_ = 0;
  rf.bufferLen_ = 0;
  return code;
}

// Moves the read position to byte `pos`, inside the buffer where it lies
// there (the buffer holds the file's bytes from bytePos - bufferPos on).
Code RecordFile::SeekByte(RecordFile& rf, uint64_t pos) {
  Code code = StartReading(rf);
  if (code != kOk) return code;
  rf.next_ = pos / rf.recordSize_;
  if (pos == rf.bytePos_) return kOk;
  uint64_t bufferStart = rf.bytePos_ - rf.bufferPos_;
  if (pos >= bufferStart && pos - bufferStart <= rf.bufferLen_) {
    rf.bufferPos_ = static_cast<size_t>(pos - bufferStart);
    rf.bytePos_ = pos;
    return kOk;
  }
  rf.bufferPos_ = 0;
  rf.bufferLen_ = 0;
  rf.bytePos_ = pos;
  return rf.file_->Seek(pos);
}

Code RecordFile::Append(RecordFile& rf, const uint8_t* data, size_t n) {
  if (!RecIsOpen(rf)) return kFileNotOpen;
  Code code = StartWriting(rf);
  if (code != kOk) return code;
  while (n > 0) {
    size_t room = rf.buffer_.size() - rf.bufferPos_;
    size_t take = std::min(room, n);
    std::memcpy(rf.buffer_.data() + rf.bufferPos_, data, take);
    rf.bufferPos_ += take;
    rf.bytePos_ += take;
    data += take;
    n -= take;
    if (rf.bufferPos_ == rf.buffer_.size()) {
      code = FlushOutput(rf);
      if (code != kOk) return code;
    }
  }
  rf.fileSize_ = std::max(rf.fileSize_, rf.bytePos_);
  return kOk;
}

Code RecordFile::Open(Env& env, RecordFile& rf, const std::string& path, size_t recordSize,
                      OpenMode mode) {
  Code code = Bind(rf, path, recordSize);
  if (code != kOk) return code;
  std::unique_ptr<File> file;
  code = env.Open(path, mode, &file);
  if (code != kOk) return code;
  uint64_t size = 0;
  code = file->Size(&size);
  if (code != kOk) {
    file->Close();
    return code;
  }
  rf.file_ = std::move(file);
  rf.fileSize_ = size;
  // A small file (the template file is read once per validated user) needs
  // no more buffer than its own length.
  uint64_t want = std::max<uint64_t>(size, recordSize);
  rf.buffer_.resize(
      static_cast<size_t>(std::min<uint64_t>(want, std::max(kBufferSize, recordSize))));
  return kOk;
}

Code RecOpen(Env& env, RecordFile& rf, const std::string& path, size_t recordSize) {
  return RecordFile::Open(env, rf, path, recordSize, OpenMode::kReadWrite);
}

Code RecOpenReadOnly(Env& env, RecordFile& rf, const std::string& path, size_t recordSize) {
  return RecordFile::Open(env, rf, path, recordSize, OpenMode::kReadOnly);
}

Code RecordFile::Create(Env& env, RecordFile& rf, const std::string& path, size_t recordSize,
                        OpenMode mode) {
  Code code = Bind(rf, path, recordSize);
  if (code != kOk) return code;
  std::unique_ptr<File> file;
  code = env.Open(path, mode, &file);
  if (code != kOk) return code;
  rf.file_ = std::move(file);
  rf.buffer_.resize(std::max(kBufferSize, recordSize));
  rf.writing_ = true;
  return kOk;
}

Code RecCreate(Env& env, RecordFile& rf, const std::string& path, size_t recordSize) {
  return RecordFile::Create(env, rf, path, recordSize, OpenMode::kCreate);
}

Code RecCreateNew(Env& env, RecordFile& rf, const std::string& path, size_t recordSize) {
  return RecordFile::Create(env, rf, path, recordSize, OpenMode::kCreateNew);
}

RecordRead RecViewFilling(RecordFile& rf, const uint8_t** rec) {
  RecordRead result;
  *rec = nullptr;
  if (!RecIsOpen(rf)) {
    result.code = kFileNotOpen;
    return result;
  }
  result.code = RecordFile::StartReading(rf);
  if (result.code != kOk) return result;
  if (rf.bufferLen_ - rf.bufferPos_ < rf.recordSize_) {
    result.code = RecordFile::Refill(rf);
    if (result.code != kOk) return result;
  }
  if (RecBuffered(rf)) return RecView(rf, rec);
  // Less than a record is left: the file has ended here, whatever its
  // length was at open. From now on the end test says so, and a loop over
  // the records cannot run forever.
  size_t have = rf.bufferLen_ - rf.bufferPos_;
  rf.fileSize_ = rf.bytePos_ + have;
  if (have == 0) {
    result.status = ReadStatus::kEnd;
    return result;
  }
  *rec = rf.buffer_.data() + rf.bufferPos_;
  rf.bufferPos_ += have;
  rf.bytePos_ += have;
  result.status = ReadStatus::kPart;
  result.partBytes = have;
  return result;
}

void RecCopyOut(const RecordFile& rf, const RecordRead& read, const uint8_t* in, uint8_t* rec) {
  if (read.status == ReadStatus::kRecord) {
    std::memcpy(rec, in, rf.recordSize_);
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
  Code code = RecordFile::Append(rf, rec, rf.recordSize_);
  if (code == kOk) ++rf.next_;
  return code;
}

Code RecWriteBytes(RecordFile& rf, const uint8_t* data, size_t n) {
  Code code = RecordFile::Append(rf, data, n);
  if (code == kOk) rf.next_ = rf.bytePos_ / rf.recordSize_;
  return code;
}

Code RecSeek(RecordFile& rf, uint64_t record) {
  if (!RecIsOpen(rf)) return kFileNotOpen;
  return RecordFile::SeekByte(rf, record * rf.recordSize_);
}

Code RecCopyRange(RecordFile& out, RecordFile& from, uint64_t offset, uint64_t n,
                  uint64_t* copied) {
  *copied = 0;
  if (!RecIsOpen(out) || !RecIsOpen(from)) return kFileNotOpen;
  Code code = RecordFile::StartWriting(out);
  if (code == kOk) code = RecordFile::FlushOutput(out);
  if (code != kOk) return code;
  code = out.file_->CopyRange(*from.file_, offset, n, copied);
  out.bytePos_ += *copied;
  out.next_ = out.bytePos_ / out.recordSize_;
  out.fileSize_ = std::max(out.fileSize_, out.bytePos_);
  return code;
}

Code RecCopyBuffered(RecordFile& out, RecordFile& from, uint64_t offset, uint64_t n) {
  if (!RecIsOpen(out) || !RecIsOpen(from)) return kFileNotOpen;
  uint64_t back = from.bytePos_;
  Code code = RecordFile::SeekByte(from, offset);
  while (code == kOk && n > 0) {
    if (from.bufferPos_ == from.bufferLen_) {
      code = RecordFile::Refill(from);
      if (code != kOk) break;
      // The file ended before the range did.
      if (from.bufferLen_ == 0) return kDiskReadError;
    }
    size_t take = static_cast<size_t>(std::min<uint64_t>(from.bufferLen_ - from.bufferPos_, n));
    code = RecordFile::Append(out, from.buffer_.data() + from.bufferPos_, take);
    from.bufferPos_ += take;
    from.bytePos_ += take;
    n -= take;
  }
  out.next_ = out.bytePos_ / out.recordSize_;
  if (code != kOk) return code;
  return RecordFile::SeekByte(from, back);
}

Code RecGetAccess(RecordFile& rf, FileAccess* access) {
  if (!RecIsOpen(rf)) return kFileNotOpen;
  return rf.file_->GetAccess(access);
}

Code RecSetAccess(RecordFile& rf, const FileAccess& access, bool* ownerKept) {
  if (!RecIsOpen(rf)) return kFileNotOpen;
  return rf.file_->SetAccess(access, ownerKept);
}

Code RecStamp(RecordFile& rf, FileStamp* stamp) {
  if (!RecIsOpen(rf)) return kFileNotOpen;
  return rf.file_->Stamp(stamp);
}

Code RecFlush(RecordFile& rf) {
  if (!RecIsOpen(rf)) return kFileNotOpen;
  return RecordFile::FlushOutput(rf);
}

Code RecSync(RecordFile& rf) {
  if (!RecIsOpen(rf)) return kFileNotOpen;
  Code code = RecordFile::FlushOutput(rf);
  if (code != kOk) return code;
  return rf.file_->Sync();
}

Code RecClose(RecordFile& rf) {
  if (!RecIsOpen(rf)) return kFileNotOpen;
  Code flushed = RecordFile::FlushOutput(rf);
  Code closed = rf.file_->Close();
  RecordFile::ResetState(rf);
  return flushed != kOk ? flushed : closed;
}

}  // namespace quillet
