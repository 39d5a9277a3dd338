#include "platform/posix_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace quillet {

namespace {

// A change made in the same tick of the file system's clock as the one before
// leaves a directory's times as they were. A listing is remembered only when
// the directory's last change lies further back than a tick: a file system
// with sub-second times ticks with the kernel's coarse clock (a few ms), one
// with whole seconds (nanoseconds 0) in up to two (FAT).
constexpr int64_t kFineTickNs = 50'000'000;
constexpr int64_t kCoarseTickNs = 2'000'000'000;
constexpr int64_t kNsPerSecond = 1'000'000'000;
// Directories remembered at most; a pass touches a handful.
constexpr size_t kMaxDirs = 64;

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The directory as the system calls see it.
std::string DirArg(const std::string& dir) {
  return dir.empty() ? "." : dir;
}

// Drops trailing slashes but keeps the root.
std::string TrimDir(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

std::string FoldName(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

PathResolver::PathResolver(std::string workDir) : workDir_(TrimDir(std::move(workDir))) {}

void PathResolver::SetDrives(const DriveMap& drives) {
  drives_.clear();
  for (const auto& [letter, dir] : drives) {
    char key = letter;
    if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
    std::string native = dir;
    if (native.empty()) {
      native = workDir_;
    } else if (native[0] != '/') {
      native = Join(workDir_, native);
    }
    drives_[key] = TrimDir(native);
  }
  Forget();
}

Code PathResolver::Base(const std::string& dos, std::string* base, size_t* pos) const {
  *pos = 0;
  // The system calls would end the path at a NUL and name another file.
  if (dos.find('\0') != std::string::npos) return kPathNotFound;
  char first = dos.empty() ? '\0' : dos[0];
  bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  if (dos.size() >= 2 && dos[1] == ':' && letter) {
    char key = first >= 'a' ? static_cast<char>(first - 'a' + 'A') : first;
    auto it = drives_.find(key);
    if (it == drives_.end()) return kPathNotFound;
    // A drive whose directory holds a NUL would be cut there by the system
    // calls: unusable, as a DOS path with a NUL.
    if (it->second.find('\0') != std::string::npos) return kPathNotFound;
    // "C:\PB" and "C:PB" both hang from the drive's directory.
    *base = it->second;
    *pos = 2;
  } else if (first == '/' || first == '\\') {
    base->assign(1, '/');
  } else {
    *base = workDir_;
  }
  return kOk;
}

Code PathResolver::Split(const std::string& dos, SplitPath* out) const {
  out->base.clear();
  out->parts.clear();
  size_t pos = 0;
  if (Code code = Base(dos, &out->base, &pos)) {
    out->base.clear();
    return code;
  }
  while (pos < dos.size()) {
    size_t end = dos.find_first_of("/\\", pos);
    if (end == std::string::npos) end = dos.size();
    if (end > pos) out->parts.push_back(dos.substr(pos, end - pos));
    pos = end + 1;
  }
  return kOk;
}

Code PathResolver::SpellDirect(const std::string& dos, std::string* native) const {
  native->clear();
  size_t pos = 0;
  if (Code code = Base(dos, native, &pos)) {
    native->clear();
    return code;
  }
  // The names between separators, joined by one slash: one pass over the
  // text, since every open of a run comes through here.
  native->reserve(native->size() + dos.size() + 1);
  bool inName = false;
  for (; pos < dos.size(); ++pos) {
    char c = dos[pos];
    if (c == '/' || c == '\\') {
      inName = false;
      continue;
    }
    if (!inName && !native->empty() && native->back() != '/') native->push_back('/');
    inName = true;
    native->push_back(c);
  }
  if (native->empty()) native->push_back('.');
  return kOk;
}

std::string PathResolver::Spelled(const SplitPath& path, size_t parts) {
  std::string native = path.base;
  for (size_t i = 0; i < parts; ++i) native = Join(native, path.parts[i]);
  return DirArg(native);
}

NativePath PathResolver::Resolve(const SplitPath& path, size_t parts, PathUse use) {
  NativePath result;
  result.exists = true;
  std::string cur = path.base;
  for (size_t i = 0; i < parts; ++i) {
    const std::string& part = path.parts[i];
    bool last = i + 1 == parts;
    std::string spelled = Join(cur, part);
    if (EntryExists(cur, part, spelled)) {
      cur = std::move(spelled);
      continue;
    }
    std::string variant;
    Variant found = FindVariant(cur, part, &variant);
    if (found == Variant::kFound) {
      cur = Join(cur, variant);
      continue;
    }
    if (found == Variant::kNoDirectory || !last) {
      result.code = kPathNotFound;
      result.exists = false;
      return result;
    }
    // The last name is not there in any spelling: a new name keeps the one given.
    result.exists = false;
    if (use == PathUse::kExisting) result.code = kFileNotFound;
    cur = std::move(spelled);
  }
  result.path = DirArg(cur);
  return result;
}

PathResolver::Variant PathResolver::FindVariant(const std::string& dir, const std::string& name,
                                                std::string* found) {
  std::string arg = DirArg(dir);
  // Read before the directory is looked at, so that a change after this
  // moment gets a later time than the one compared with it.
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct stat st;
  int held = HeldFd(arg);
  if ((held >= 0 ? fstat(held, &st) : stat(arg.c_str(), &st)) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? Variant::kNoDirectory : Variant::kNone;
  }
  if (!S_ISDIR(st.st_mode)) return Variant::kNoDirectory;
  DirStamp stamp;
  stamp.dev = static_cast<uint64_t>(st.st_dev);
  stamp.ino = static_cast<uint64_t>(st.st_ino);
  stamp.mtimeSec = static_cast<int64_t>(st.st_mtim.tv_sec);
  stamp.mtimeNsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
  stamp.ctimeSec = static_cast<int64_t>(st.st_ctim.tv_sec);
  stamp.ctimeNsec = static_cast<int64_t>(st.st_ctim.tv_nsec);

  auto it = dirs_.find(arg);
  DirListing fresh;
  const DirListing* listing = nullptr;
  if (it != dirs_.end() && it->second.stamp == stamp) {
    listing = &it->second;
  } else {
    if (it != dirs_.end()) dirs_.erase(it);
    DIR* d = OpenDirStream(held, arg);
    if (d == nullptr) {
      return errno == ENOENT || errno == ENOTDIR ? Variant::kNoDirectory : Variant::kNone;
    }
    fresh.stamp = stamp;
    while (struct dirent* e = readdir(d)) {
      std::string entry = e->d_name;
      if (entry == "." || entry == "..") continue;
      auto [slot, added] = fresh.byFolded.try_emplace(FoldName(entry), entry);
      if (!added && entry < slot->second) slot->second = std::move(entry);
    }
    closedir(d);
    int64_t changedNs = stamp.mtimeSec * kNsPerSecond + stamp.mtimeNsec;
    int64_t nowNs = static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
    bool settled = changedNs + (stamp.mtimeNsec != 0 ? kFineTickNs : kCoarseTickNs) < nowNs;
    if (settled) {
      if (dirs_.size() >= kMaxDirs) dirs_.clear();
      listing = &dirs_.emplace(arg, std::move(fresh)).first->second;
    } else {
      listing = &fresh;
    }
  }
  auto match = listing->byFolded.find(FoldName(name));
  if (match == listing->byFolded.end()) return Variant::kNone;
  *found = match->second;
  return Variant::kFound;
}

bool PathResolver::EntryExists(const std::string& dir, const std::string& name,
                               const std::string& path) const {
  struct stat st;
  int held = HeldFd(DirArg(dir));
  if (held >= 0) return fstatat(held, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  return fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void PathResolver::Hold(const std::string& dir, int fd) {
  auto [it, added] = held_.try_emplace(dir, fd);
  if (!added) {
    close(it->second);
    it->second = fd;
  }
  Forget();
}

void PathResolver::Release() {
  for (const auto& [dir, fd] : held_) close(fd);
  held_.clear();
  Forget();
}

bool PathResolver::HeldAsAnotherSpelling(const std::string& dir) const {
  for (const auto& [held, fd] : held_) {
    if (held.size() == dir.size() && held != dir && FoldName(held) == FoldName(dir)) return true;
  }
  return false;
}

int PathResolver::HeldFd(const std::string& dir) const {
  if (held_.empty()) return -1;
  auto it = held_.find(dir);
  return it == held_.end() ? -1 : it->second;
}

DIR* OpenDirStream(int heldFd, const std::string& path) {
  if (heldFd < 0) return opendir(path.c_str());
  int copy = fcntl(heldFd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  DIR* d = fdopendir(copy);
  if (d == nullptr) {
    close(copy);
    return nullptr;
  }
  // A copy shares the position of the held descriptor: start at the top.
  rewinddir(d);
  return d;
}

}  // namespace quillet
