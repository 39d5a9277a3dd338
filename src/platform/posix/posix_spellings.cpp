// Every spelling of one name in its directory: a directory that holds two
// (a copy restored beside the live file) cannot tell which one DOS meant.

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix_path.h"

namespace quillet {

Code PathResolver::Spellings(const SplitPath& path, std::vector<std::string>* names) {
  names->clear();
  if (path.parts.empty()) return kOk;
  NativePath dir = Resolve(path, path.parts.size() - 1, PathUse::kExisting);
  // No directory, no name in it.
  if (dir.code != kOk) return kOk;
  DIR* d = OpenDirStream(HeldFd(dir.path), dir.path);
  if (d == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) return kOk;
    return CodeFromErrno(errno, FileOp::kOther);
  }
  const std::string wanted = FoldName(path.parts.back());
  errno = 0;
  while (struct dirent* e = readdir(d)) {
    if (FoldName(e->d_name) == wanted) names->emplace_back(e->d_name);
  }
  int err = errno;
  closedir(d);
  if (err != 0) return CodeFromErrno(err, FileOp::kRead);
  std::sort(names->begin(), names->end());
  return kOk;
}

}  // namespace quillet
