#ifndef QUILLET_TOOLS_BBSFILE_FILE_IO_H_
#define QUILLET_TOOLS_BBSFILE_FILE_IO_H_

// Where the tool's files lie and how it writes them: through the program's
// own file layer, so names resolve as the pass resolves them (any letter
// case).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace quillet::bbsfile {

// Native path of `name` in directory `dir` (`name` itself when absolute).
std::string InDir(const std::string& dir, const std::string& name);

// Writes a file anew in large pieces.
class BulkWriter {
 public:
  BulkWriter(Env& env, const std::string& path);
  void Put(const uint8_t* data, size_t n);
  void Put(std::string_view s) { Put(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
  // Hands what is buffered to the system and closes; failures are ToolErrors.
  void Close();

 private:
  void Drain();
  std::unique_ptr<File> file_;
  std::string path_;
  std::vector<uint8_t> buffer_;
};

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_FILE_IO_H_
