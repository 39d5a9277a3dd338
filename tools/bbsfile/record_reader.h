#ifndef QUILLET_TOOLS_BBSFILE_RECORD_READER_H_
#define QUILLET_TOOLS_BBSFILE_RECORD_READER_H_

// Reads a file of fixed-size records in large pieces, one record at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

namespace quillet::bbsfile {

// A file that ends in a fragment shorter than a record has its bytes kept
// apart as the part record.
class RecordReader {
 public:
  // Opens `path` for reading only; a failure is a ToolError.
  RecordReader(Env& env, const std::string& path, size_t recordSize);
  // Whole records in the file.
  uint64_t Records() const { return records_; }
  // The bytes after the last whole record (empty when there are none).
  const std::string& Part() const { return part_; }
  // The next whole record, or nullptr after the last one.
  const uint8_t* Next();

 private:
  std::unique_ptr<File> file_;
  std::string path_;
  size_t recordSize_;
  uint64_t records_ = 0;
  uint64_t handed_ = 0;
  std::string part_;
  std::vector<uint8_t> buffer_;
  size_t pos_ = 0;
  size_t len_ = 0;
};

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_RECORD_READER_H_
