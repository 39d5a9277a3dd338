// The preview's scratch directory and the clean-up of those that killed
// previews left.
//
// The lock: a scratch directory holds PREVIEW.LCK, locked through the file
// layer for the preview's life; a directory whose lock can be taken belongs
// to a preview that no longer runs. A new one is made under a name no
// preview cleans up and locked there before it takes its own name, so that
// another preview's clean-up never meets it without its lock held.

#include "scratch_dir.h"

#include <chrono>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fs_path.h"
#include "text.h"
#include "tool_error.h"

#ifdef _WIN32
#include <random>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#endif

namespace quillet::bbsfile {

namespace {

namespace fs = std::filesystem;

// Scratch directories are named so that a preview can tell its own kind
// among the other files of a shared /var/tmp.
constexpr const char* kScratchPrefix = "bbsfile-preview-";
constexpr const char* kScratchLock = "PREVIEW.LCK";
// A scratch directory without its lock file is taken as abandoned only when
// it has not changed for this long: a preview makes the lock file at once.
constexpr auto kUnlockedGrace = std::chrono::minutes(10);

#ifdef _WIN32

// True when the scratch directory `p` belongs to no running preview.
bool Abandoned(const fs::path& p) {
  // Rooted in the directory, so its native path is never read as a DOS one.
  auto env = NewSystemEnv("", PathText(p));
  std::unique_ptr<File> lock;
  Code c = env->Open(kScratchLock, OpenMode::kReadOnly, &lock);
  if (c == kFileNotFound) {
    std::error_code ec;
    auto changed = fs::last_write_time(p, ec);
    return !ec && fs::file_time_type::clock::now() - changed > kUnlockedGrace;
  }
  if (c != kOk) return false;  // another account's, or unreadable: not ours to judge
  bool free = lock->Lock() == kOk;
  (void)lock->Close();
  return free;
}

void RemoveAbandoned(const fs::path& parent) {
  std::error_code ec;
  std::vector<fs::path> found;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = PathText(it->path().filename());
    std::error_code kind;
    if (name.rfind(kScratchPrefix, 0) == 0 && it->is_directory(kind) && !it->is_symlink(kind)) {
      found.push_back(it->path());
    }
  }
  for (const fs::path& p : found) {
    if (!Abandoned(p)) continue;
    std::error_code gone;
    fs::remove_all(p, gone);
  }
}

#else

// A descriptor, closed with its holder.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The directory `name` of `parent`, never through a link.
int OpenDirAt(int parent, const std::string& name) {
  return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names in the open directory `dir`, but "." and "..".
std::vector<std::string> NamesIn(int dir) {
  std::vector<std::string> names;
  int own = fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return names;
  DIR* d = fdopendir(own);
  if (d == nullptr) {
    close(own);
    return names;
  }
  rewinddir(d);
  while (const dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

bool RemoveEntry(int parent, const std::string& name);

// Empties the open directory `dir`, each name taken relative to it, so no
// directory put in place of one on the way is ever entered. True when all
// of it went.
bool Empty(int dir) {
  bool all = true;
  for (const std::string& name : NamesIn(dir)) all = RemoveEntry(dir, name) && all;
  return all;
}

// Removes the name `name` of the open directory `parent`: a link or a file
// by its name alone, a directory with all it holds.
bool RemoveEntry(int parent, const std::string& name) {
  struct stat st;
  if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    Fd dir(OpenDirAt(parent, name));
    if (dir.get() >= 0)
      return Empty(dir.get()) && unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
    // Anything but a link or a file put in its place meanwhile stays.
    if (errno != ELOOP && errno != ENOTDIR) return false;
  }
  return unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT;
}

// True when no other account can put names in the directory or take them
// away: this account's own, which no other may write to; or one with the
// sticky bit (/tmp, /var/tmp), where a name goes only by the hand of its
// owner or the directory's, owned by root or by this account.
bool OthersKeptOut(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return false;
  uid_t me = geteuid();
  if ((st.st_mode & S_ISVTX) != 0) return st.st_uid == 0 || st.st_uid == me;
  return st.st_uid == me && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// True when the scratch directory open as `dir` (its status `st`, its path
// `path`) belongs to no running preview. Its lock is tried through the file
// layer, as a preview holds it, and only when the lock file opened by the
// path is the one in the directory looked at.
bool Abandoned(int dir, const struct stat& st, const fs::path& path) {
  struct stat lockSt;
  if (fstatat(dir, kScratchLock, &lockSt, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return false;
    auto unchanged = std::chrono::seconds(static_cast<long long>(std::time(nullptr) - st.st_mtime));
    return unchanged > kUnlockedGrace;
  }
  if (!S_ISREG(lockSt.st_mode)) return false;  // no preview made that: not ours to judge
  auto env = NewSystemEnv("", PathText(path));
  std::unique_ptr<File> lock;
  if (env->Open(kScratchLock, OpenMode::kReadOnly, &lock) != kOk) return false;
  FileId id;
  FileId there{true, static_cast<uint64_t>(lockSt.st_dev), static_cast<uint64_t>(lockSt.st_ino)};
  bool free = lock->Identity(&id) == kOk && id == there && lock->Lock() == kOk;
  (void)lock->Close();
  return free;
}

// Removes the scratch directories that previews killed before their end
// (SIGKILL, a power loss) left in the open directory `parent`; those of
// running previews, those of other accounts, links and whatever cannot be
// removed stay.
void RemoveAbandoned(int parent, const fs::path& parentPath) {
  for (const std::string& name : NamesIn(parent)) {
    if (name.rfind(kScratchPrefix, 0) != 0) continue;
    Fd dir(OpenDirAt(parent, name));
    struct stat st;
    if (dir.get() < 0 || fstat(dir.get(), &st) != 0 || st.st_uid != geteuid()) continue;
    if (!Abandoned(dir.get(), st, parentPath / name) || !Empty(dir.get())) continue;
    // Removed by its name only while the name is still the directory emptied.
    struct stat now;
    if (fstatat(parent, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino) {
      (void)unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    }
  }
}

// Gives the directory `from` of `parent` the name `to`, never in place of
// another entry of that name.
Code NameAt(int parent, const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(parent, from.c_str(), parent, to.c_str(), RENAME_NOREPLACE) == 0) return kOk;
  // A file system that cannot refuse to replace is asked the old way.
  if (errno != EINVAL && errno != ENOSYS) return kAccessDenied;
#endif
  struct stat st;
  if (fstatat(parent, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
    return kAccessDenied;
  }
  return renameat(parent, from.c_str(), parent, to.c_str()) == 0 ? kOk : kAccessDenied;
}

std::string SystemText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

#endif

}  // namespace

#ifdef _WIN32

ScratchDir::ScratchDir(const fs::path& parent) {
  RemoveAbandoned(parent);
  // Windows renames no directory with a file open in it: there the
  // directory is made under its own name, and locked at once.
  std::random_device random;
  std::error_code ec;
  for (int tries = 0; tries < 100 && path_.empty(); ++tries) {
    fs::path p = parent / Format("%s%08x", kScratchPrefix, static_cast<unsigned>(random()));
    if (fs::create_directory(p, ec)) path_ = p;
    if (ec) break;
  }
  if (path_.empty()) {
    throw ToolError("cannot make a scratch directory in " + PathText(parent) +
                    (ec ? ": " + ec.message() : std::string()));
  }
  auto env = NewSystemEnv("", PathText(path_));
  Code c = env->Open(kScratchLock, OpenMode::kCreate, &lock_);
  if (c == kOk) c = lock_->Lock();
  if (c != kOk) {
    Remove();
    Fail("cannot lock the scratch directory with", PathText(path_ / kScratchLock), c);
  }
}

void ScratchDir::Remove() {
  // Closed first: Windows removes no file that is open.
  if (lock_) (void)lock_->Close();
  lock_.reset();
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

#else

ScratchDir::ScratchDir(const fs::path& parent) {
  parentFd_ = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd_ < 0) {
    throw ToolError("cannot open the scratch directory's parent " + parent.string() + ": " +
                    SystemText(errno) + " (choose another with --scratch)");
  }
  // Everything from here on is done in the directory that was looked at.
  struct stat st;
  if (fstat(parentFd_, &st) != 0 || !OthersKeptOut(st)) {
    Remove();
    throw ToolError("the scratch directory's parent " + parent.string() +
                    " is open to other accounts: choose with --scratch a directory of this "
                    "account's own that no other may write to, or one with the sticky bit such "
                    "as /var/tmp");
  }
  RemoveAbandoned(parentFd_, parent);
  std::string making = (parent / "bbsfile-making-XXXXXX").string();
  if (mkdtemp(making.data()) == nullptr) {
    int error = errno;
    Remove();
    throw ToolError("cannot make a scratch directory in " + PathText(parent) + ": " +
                    SystemText(error));
  }
  const std::string makingName = fs::path(making).filename().string();
  Code c = kOk;
  {
    // Made by the parent's path: it must be found in the parent looked at.
    Fd made(OpenDirAt(parentFd_, makingName));
    struct stat mst;
    if (made.get() < 0 || fstat(made.get(), &mst) != 0 || mst.st_uid != geteuid()) {
      c = kAccessDenied;
    }
  }
  if (c == kOk) {
    auto env = NewSystemEnv("", making);
    c = env->Open(kScratchLock, OpenMode::kCreate, &lock_);
    if (c == kOk) c = lock_->Lock();
  }
  const std::string name = kScratchPrefix + makingName.substr(makingName.size() - 6);
  if (c == kOk) c = NameAt(parentFd_, makingName, name);
  if (c != kOk) {
    name_ = makingName;
    Remove();
    Fail("cannot lock the scratch directory with", making + "/" + kScratchLock, c);
  }
  name_ = name;
  path_ = parent / name_;
}

void ScratchDir::Remove() {
  if (lock_) (void)lock_->Close();
  lock_.reset();
  if (parentFd_ < 0) return;
  if (!name_.empty()) (void)RemoveEntry(parentFd_, name_);
  close(parentFd_);
  parentFd_ = -1;
}

#endif

ScratchDir::~ScratchDir() {
  Remove();
}

}  // namespace quillet::bbsfile
