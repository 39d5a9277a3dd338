// The tool's records read in large pieces through the program's own file
// layer.

#include "record_reader.h"

#include <algorithm>

#include "tool_error.h"

namespace quillet::bbsfile {

namespace {
// About a megabyte a piece: few system calls, little memory.
constexpr size_t kPieceBytes = 1 << 20;
}  // namespace

RecordReader::RecordReader(Env& env, const std::string& path, size_t recordSize)
    : path_(path), recordSize_(recordSize) {
  if (Code c = env.Open(path, OpenMode::kReadOnly, &file_); c != kOk) Fail("cannot open", path, c);
  uint64_t size = 0;
  if (Code c = file_->Size(&size); c != kOk) Fail("cannot read", path, c);
  records_ = size / recordSize_;
  size_t partBytes = static_cast<size_t>(size % recordSize_);
  if (partBytes > 0) {
    // The fragment is read first, so the records can stream after it.
    part_.resize(partBytes);
    size_t got = 0;
    Code c = file_->Seek(records_ * recordSize_);
    if (c == kOk) c = file_->Read(part_.data(), partBytes, &got);
    if (c == kOk && got != partBytes) c = kDiskReadError;
    if (c == kOk) c = file_->Seek(0);
    if (c != kOk) Fail("cannot read", path, c);
  }
  buffer_.resize(std::max<size_t>(1, kPieceBytes / recordSize_) * recordSize_);
}

const uint8_t* RecordReader::Next() {
  if (handed_ == records_) return nullptr;
  if (pos_ == len_) {
    uint64_t left = (records_ - handed_) * recordSize_;
    size_t want = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), left));
    len_ = 0;
    pos_ = 0;
    while (len_ < want) {
      size_t got = 0;
      Code c = file_->Read(buffer_.data() + len_, want - len_, &got);
      if (c == kOk && got == 0) c = kDiskReadError;  // the file shrank under us
      if (c != kOk) Fail("cannot read", path_, c);
      len_ += got;
    }
  }
  const uint8_t* rec = buffer_.data() + pos_;
  pos_ += recordSize_;
  ++handed_;
  return rec;
}

}  // namespace quillet::bbsfile
