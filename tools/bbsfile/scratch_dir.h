#ifndef QUILLET_TOOLS_BBSFILE_SCRATCH_DIR_H_
#define QUILLET_TOOLS_BBSFILE_SCRATCH_DIR_H_

// The preview's scratch directory: made empty under a parent that no other
// account can change (on POSIX: this account's own and closed to others,
// or one with the sticky bit, such as /var/tmp), its lock held for the
// preview's life, and removed with all it holds at the end (also on an
// interruption; a preview killed outright leaves it for the next preview
// to remove). Removal never follows a link and never touches a directory
// of another account's.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/env.h"

namespace quillet::bbsfile {

class ScratchDir {
 public:
  // Removes the scratch directories that previews no longer running left
  // in `parent`, then makes this one; a parent that another account could
  // change, or no room for it, is a ToolError.
  explicit ScratchDir(const std::filesystem::path& parent);
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  void Remove();
  std::filesystem::path path_;
#ifndef _WIN32
  int parentFd_ = -1;  // the parent as it was checked; names are removed in it
  std::string name_;   // the directory's name there
#endif
  std::unique_ptr<File> lock_;
};

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_SCRATCH_DIR_H_
