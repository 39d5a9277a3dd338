#ifndef QUILLET_TOOLS_BBSFILE_RECORD_READER_H_
#define QUILLET_TOOLS_BBSFILE_RECORD_READER_H_

// The tool's reading of a file of fixed-size records: the host's record
// file, opened for reading only, with the whole count and the part record
// known before the first record is handed out, so a table can say both at
// its head and a failure comes before any of it is shown.

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/record_file.h"
#include "platform/env.h"

namespace quillet::bbsfile {

// A file that ends in a fragment shorter than a record has its bytes kept
// apart as the part record.
class RecordReader {
 public:
  // Opens `path` for reading only; a failure is a ToolError.
  RecordReader(Env& env, const std::string& path, size_t recordSize);
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;
  // Whole records in the file.
  uint64_t Records() const { return records_; }
  // The bytes after the last whole record (empty when there are none).
  const std::string& Part() const { return part_; }
  // The next whole record, or nullptr after the last one. It stays valid
  // until the next call; a read failure, or a file that shrank under us,
  // is a ToolError.
  const uint8_t* Next();

 private:
  RecordFile file_;
  std::string path_;
  uint64_t records_ = 0;
  std::string part_;
};

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_RECORD_READER_H_
