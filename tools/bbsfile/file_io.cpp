// File access of the tool: paths in a directory, and big writes through the
// program's own file layer.

#include "file_io.h"

#include <algorithm>

#include "tool_error.h"

namespace quillet::bbsfile {

namespace {
// About a megabyte a piece: few system calls, little memory.
constexpr size_t kPieceBytes = 1 << 20;
}  // namespace

std::string InDir(const std::string& dir, const std::string& name) {
  if (dir.empty() || (!name.empty() && name[0] == '/')) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

BulkWriter::BulkWriter(Env& env, const std::string& path) : path_(path) {
  if (Code c = env.Open(path, OpenMode::kCreate, &file_); c != kOk) Fail("cannot create", path, c);
  buffer_.reserve(kPieceBytes);
}

void BulkWriter::Put(const uint8_t* data, size_t n) {
  while (n > 0) {
    size_t room = kPieceBytes - buffer_.size();
    size_t take = std::min(room, n);
    buffer_.insert(buffer_.end(), data, data + take);
    data += take;
    n -= take;
    if (buffer_.size() == kPieceBytes) Drain();
  }
}

void BulkWriter::Drain() {
  if (buffer_.empty()) return;
  if (Code c = file_->Write(buffer_.data(), buffer_.size()); c != kOk) {
    Fail("cannot write", path_, c);
  }
  buffer_.clear();
}

void BulkWriter::Close() {
  Drain();
  if (Code c = file_->Close(); c != kOk) Fail("cannot close", path_, c);
}

}  // namespace quillet::bbsfile
