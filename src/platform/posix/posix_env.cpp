#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/posix/posix_rights.h"
#include "platform/posix_path.h"
#include "platform/user_break.h"

extern char** environ;

namespace quillet {

namespace {

// The most one system call is handed at a time.
constexpr size_t kMaxIo = size_t{1} << 30;

// Written data is handed to the disk in the background every this many
// bytes, so the sync at the end of a pass waits for the last stretch only
// instead of for the whole file.
constexpr uint64_t kWriteBehind = uint64_t{8} << 20;

// True when a system call cut short by a signal is to be tried again; a
// user break instead ends the call, so that a call that waits (a file on a
// stalled device) cannot keep the run from stopping.
bool RetryAfter(int err) {
  return err == EINTR && !BreakPending();
}

// The failure of a call that did not succeed: a user break when a break
// cut it short.
Code CallFailure(int err, FileOp op) {
  if (err == EINTR && TakeBreak()) return kUserBreak;
  return CodeFromErrno(err, op);
}

// The failure of an open. A socket, or a device without its driver, cannot
// be opened at all (ENXIO): it is no file either.
Code OpenFailure(int err) {
  if (err == ENXIO) return kAccessDenied;
  return CallFailure(err, FileOp::kOther);
}

int OpenFd(int dirFd, const std::string& path, int flags) {
  int fd;
  do {
    fd = openat(dirFd, path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && RetryAfter(errno));
  return fd;
}

int OpenFd(const std::string& path, int flags) {
  return OpenFd(AT_FDCWD, path, flags);
}

// Whether an open in `mode` follows a link at the last name.
bool FollowsLink(OpenMode mode) {
  return mode == OpenMode::kReadLinked || mode == OpenMode::kAppend ||
         mode == OpenMode::kAppendCreate;
}

int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.id = FileId{true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.modified = Nanoseconds(st.st_mtim);
  stamp.changed = Nanoseconds(st.st_ctim);
  return stamp;
}

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  // The length fstat gave at open: Size() needs no second system call until
  // the file is written to.
  void KnowSize(uint64_t size) {
    knownSize_ = size;
    sizeKnown_ = true;
  }
  // The directory whose lock goes with the file's (a lock file's).
  void HoldDirectory(int dirFd) { dirFd_ = dirFd; }
  ~PosixFile() override {
    if (fd_ >= 0) close(fd_);
    if (dirFd_ >= 0) close(dirFd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  Code Read(void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (fd_ < 0) return kFileNotOpen;
    auto* p = static_cast<char*>(buf);
    while (*got < n) {
      ssize_t r = read(fd_, p + *got, std::min(n - *got, kMaxIo));
      if (r < 0) {
        if (RetryAfter(errno)) continue;
        return CallFailure(errno, FileOp::kRead);
      }
      if (r == 0) break;
      *got += static_cast<size_t>(r);
    }
    return kOk;
  }

  Code Write(const void* buf, size_t n) override {
    if (fd_ < 0) return kFileNotOpen;
    sizeKnown_ = false;
    const auto* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
      ssize_t w = write(fd_, p + done, std::min(n - done, kMaxIo));
      if (w < 0) {
        if (RetryAfter(errno)) continue;
        return CallFailure(errno, FileOp::kWrite);
      }
      if (w == 0) return kDiskWriteError;
      done += static_cast<size_t>(w);
      // A write cut short by a signal after some bytes returns them.
      if (done < n && TakeBreak()) return kUserBreak;
    }
    WriteBehind(n);
    return kOk;
  }

  Code Seek(uint64_t offset) override {
    if (fd_ < 0) return kFileNotOpen;
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
      return CodeFromErrno(EINVAL, FileOp::kOther);
    }
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
      return CodeFromErrno(errno, FileOp::kOther);
    }
    return kOk;
  }

  Code Size(uint64_t* size) override {
    *size = 0;
    if (fd_ < 0) return kFileNotOpen;
    if (sizeKnown_) {
      *size = knownSize_;
      return kOk;
    }
    struct stat st;
    if (fstat(fd_, &st) != 0) return CodeFromErrno(errno, FileOp::kOther);
    *size = static_cast<uint64_t>(st.st_size);
    return kOk;
  }

  Code Truncate(uint64_t size) override {
    sizeKnown_ = false;
    if (fd_ < 0) return kFileNotOpen;
    if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
      return CodeFromErrno(EFBIG, FileOp::kWrite);
    }
    int r;
    do {
      r = ftruncate(fd_, static_cast<off_t>(size));
    } while (r != 0 && RetryAfter(errno));
    return r == 0 ? kOk : CallFailure(errno, FileOp::kWrite);
  }

  Code Sync() override {
    if (fd_ < 0) return kFileNotOpen;
    int r;
    do {
      r = fsync(fd_);
    } while (r != 0 && RetryAfter(errno));
    return r == 0 ? kOk : CallFailure(errno, FileOp::kWrite);
  }

  Code Close() override {
    if (fd_ < 0) return kFileNotOpen;
    if (dirFd_ >= 0) close(dirFd_);
    dirFd_ = -1;
    int r = close(fd_);
    fd_ = -1;
    // After EINTR the descriptor is gone all the same; retrying could close
    // another file's.
    if (r != 0 && errno != EINTR) return CodeFromErrno(errno, FileOp::kWrite);
    return kOk;
  }

  Code Lock() override {
    if (fd_ < 0) return kFileNotOpen;
    // flock, not fcntl: a lock that belongs to this open alone, which the
    // close of some other descriptor of the file cannot drop.
    int r;
    do {
      r = flock(fd_, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) return errno == EWOULDBLOCK ? kAccessDenied : CodeFromErrno(errno, FileOp::kOther);
    return LockDirectory();
  }

  Code Identity(FileId* id) override {
    *id = FileId{};
    if (fd_ < 0) return kFileNotOpen;
    struct stat st;
    if (fstat(fd_, &st) != 0) return CodeFromErrno(errno, FileOp::kOther);
    *id = FileId{true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return kOk;
  }

  Code Stamp(FileStamp* stamp) override {
    *stamp = FileStamp{};
    if (fd_ < 0) return kFileNotOpen;
    struct stat st;
    if (fstat(fd_, &st) != 0) return CodeFromErrno(errno, FileOp::kOther);
    *stamp = StampOf(st);
    return kOk;
  }

  Code GetAccess(FileAccess* access) override {
    *access = FileAccess{};
    if (fd_ < 0) return kFileNotOpen;
    struct stat st;
    if (fstat(fd_, &st) != 0) return CodeFromErrno(errno, FileOp::kOther);
    access->known = true;
    access->mode = static_cast<uint32_t>(st.st_mode & 07777);
    access->owner = static_cast<uint32_t>(st.st_uid);
    access->group = static_cast<uint32_t>(st.st_gid);
    return kOk;
  }

  Code SetAccess(const FileAccess& access, bool* ownerKept) override;

  Code CopyRange(File& from, uint64_t offset, uint64_t n, uint64_t* copied) override;

 private:
  // Starts the write-out of what was written since the last start, without
  // waiting for it. Its failures are not looked at: a failed write-out
  // stays recorded for the file and is reported by the sync that follows.
  void WriteBehind(size_t n) {
#ifdef SYNC_FILE_RANGE_WRITE
    pending_ += n;
    if (pending_ < kWriteBehind) return;
    off_t end = lseek(fd_, 0, SEEK_CUR);
    if (end >= 0) {
      off_t start = end - static_cast<off_t>(pending_);
      sync_file_range(fd_, start < 0 ? 0 : start, static_cast<off_t>(pending_),
                      SYNC_FILE_RANGE_WRITE);
    }
    pending_ = 0;
#else
    (void)n;
#endif
  }

  // The lock of a lock file's directory, which nobody can delete while it
  // holds the board's files: a second pass is kept out even after the
  // file's name was deleted and made anew. A system that locks no
  // directory (EINVAL, ENOLCK, EBADF on some network file systems) leaves
  // the file's lock alone.
  Code LockDirectory() {
    if (dirFd_ < 0) return kOk;
    int r;
    do {
      r = flock(dirFd_, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r == 0 || errno == EINVAL || errno == ENOLCK || errno == EBADF) return kOk;
    return errno == EWOULDBLOCK ? kAccessDenied : CodeFromErrno(errno, FileOp::kOther);
  }

  int fd_;
  int dirFd_ = -1;
  uint64_t knownSize_ = 0;
  bool sizeKnown_ = false;
  uint64_t pending_ = 0;  // bytes written since the last write-behind
};

Code PosixFile::SetAccess(const FileAccess& access, bool* ownerKept) {
  *ownerKept = true;
  if (fd_ < 0) return kFileNotOpen;
  if (!access.known) return kOk;
  struct stat st;
  if (fstat(fd_, &st) != 0) return CodeFromErrno(errno, FileOp::kOther);
  // Owner first: a change of owner may clear set-id bits that the mode then
  // puts back. Who may not give the file away keeps at least the group.
  auto owner = static_cast<uid_t>(access.owner);
  auto group = static_cast<gid_t>(access.group);
  if (st.st_uid != owner || st.st_gid != group) {
    if (fchown(fd_, owner, group) != 0) {
      if (errno != EPERM) return CodeFromErrno(errno, FileOp::kWrite);
      *ownerKept = false;
      if (st.st_gid != group && fchown(fd_, static_cast<uid_t>(-1), group) != 0 && errno != EPERM) {
        return CodeFromErrno(errno, FileOp::kWrite);
      }
    }
  }
  if (fchmod(fd_, static_cast<mode_t>(access.mode)) != 0) {
    return CodeFromErrno(errno, FileOp::kWrite);
  }
  return kOk;
}

#ifdef __linux__
// The failures of copy_file_range that mean "not between these files" (no
// such call, two file systems, a file system or a kind of file that does
// not take it) rather than a failing disk: the caller then copies the bytes
// itself, and any real fault shows there.
bool CopyRefused(int err) {
  switch (err) {
    case ENOSYS:
    case EXDEV:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case EINVAL:
    case EBADF:
    case EPERM:
    case ETXTBSY:
    case EOVERFLOW:
      return true;
    default:
      return false;
  }
}
#endif

Code PosixFile::CopyRange(File& from, uint64_t offset, uint64_t n, uint64_t* copied) {
  *copied = 0;
  if (fd_ < 0) return kFileNotOpen;
  auto* source = dynamic_cast<PosixFile*>(&from);
  if (source == nullptr) return kCopyUnsupported;
  if (source->fd_ < 0) return kFileNotOpen;
#ifdef __linux__
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) - n) {
    return kCopyUnsupported;
  }
  sizeKnown_ = false;
  auto in = static_cast<off_t>(offset);
  while (*copied < n) {
    // In stretches of the write-behind, so that what the kernel had to copy
    // itself is on its way to the disk before the sync at the end.
    auto want = static_cast<size_t>(std::min<uint64_t>(n - *copied, kWriteBehind));
    ssize_t r = copy_file_range(source->fd_, &in, fd_, nullptr, want, 0);
    if (r < 0) {
      if (RetryAfter(errno)) continue;
      if (CopyRefused(errno)) return kCopyUnsupported;
      // An I/O error cannot say which of the two files failed: the caller's
      // own reads and writes of the rest tell a failing backup (100) from a
      // failing new file (101).
      if (errno == EIO) return kCopyUnsupported;
      return CallFailure(errno, FileOp::kWrite);
    }
    // Nothing copied: the source ends early, or a file system that says it
    // copied nothing. The caller's own reads tell which.
    if (r == 0) return kCopyUnsupported;
    *copied += static_cast<uint64_t>(r);
    WriteBehind(static_cast<size_t>(r));
  }
  return kOk;
#else
  (void)offset;
  (void)n;
  return kCopyUnsupported;
#endif
}

// Of what an open without waiting gave, only a file is taken: a FIFO or a
// device (a link to /dev/zero, say) would read as empty or wait for ever,
// and DOS opens no directory. A file's reads and writes then wait as usual.
Code TakeFileOnly(int fd, struct stat* st) {
  if (fstat(fd, st) != 0) return CodeFromErrno(errno, FileOp::kOther);
  if (!S_ISREG(st->st_mode)) return kAccessDenied;
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    return CodeFromErrno(errno, FileOp::kOther);
  }
  return kOk;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The directory part of native path `native`, whose last slash is at `cut`,
// as the held directories are named.
std::string DirPart(const std::string& native, size_t cut) {
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : native.substr(0, cut);
}

// A native path as the *at calls take it: the directory held for the
// directory part when there is one, else the path from the current directory.
struct AtPath {
  int dir = AT_FDCWD;
  std::string name;
};

class PosixEnv final : public Env {
 public:
  PosixEnv(std::string argv0, std::string workDir, RightsChange rights)
      : argv0_(std::move(argv0)), paths_(std::move(workDir)), rights_(rights) {
    FollowTimeZone();
  }

  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  Code Rename(const std::string& from, const std::string& to) override;
  Code Replace(const std::string& from, const std::string& to) override;
  Code Link(const std::string& from, const std::string& to) override;
  Code Delete(const std::string& path) override;
  Code SyncDirOf(const std::string& path) override;
  void SetDrives(const DriveMap& drives) override { paths_.SetDrives(drives); }
  LocalTime Now() override;
  std::vector<std::string> Environment() override;
  void VisitEnvironment(const std::function<bool(std::string_view)>& visit) override {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      if (!visit(*e)) return;
    }
  }
  std::string ProgramPath() override;

  // Spellings of a name.
  Code Spellings(const std::string& path, std::vector<std::string>* names) override;
  Code Inspect(const std::string& path, EntryInfo* info) override;

  Code HoldDirectoryOf(const std::string& path) override;
  void ReleaseDirectories() override { paths_.Release(); }
  bool MayTakeRights() override { return rights_ == RightsChange::kMayTake && geteuid() == 0; }
  Code TakeRights(const FileAccess& owner, std::string* account) override;
  std::string AccountName(uint32_t user) override { return quillet::AccountName(user); }
  bool RefusedLink(const std::string& path) override {
    return !refusedLink_.empty() && path == refusedLink_;
  }

 private:
  // Where a native path is reached from: a held directory, or the
  // current directory.
  AtPath At(const std::string& native) const;
  // Whether a name may be tried as spelled first: once a directory is held,
  // a name in another spelling of it is found through the listings, so that
  // it is not taken for a directory of its own.
  bool Direct(const std::string& spelled, const AtPath& at) const {
    if (!paths_.HoldsAny() || at.dir != AT_FDCWD) return true;
    return !paths_.HeldAsAnotherSpelling(DirPart(spelled, spelled.find_last_of('/')));
  }
  Code OpenNamed(const std::string& path, OpenMode mode, std::unique_ptr<File>* file);
  // The native directory that holds DOS path `path`'s last name.
  Code DirectoryOf(const std::string& path, std::string* dir);
  // The failure of an open that does not follow a link at the last name:
  // a link found there is refused, and remembered for RefusedLink.
  Code NoFollowFailure(int err, const std::string& path) {
    if (err != ELOOP) return OpenFailure(err);
    refusedLink_ = path;
    return kAccessDenied;
  }
  Code OpenLock(const std::string& path, std::unique_ptr<File>* file);
  Code CreateNew(const std::string& path, std::unique_ptr<File>* file);
  Code RenameNames(const std::string& from, const std::string& to, NativePath* source,
                   NativePath* target);

  // Re-reads the time zone only when TZ has changed: tzset() looks at
  // /etc/localtime, which would cost a system call for every log line.
  // True when it did.
  bool FollowTimeZone() {
    const char* tz = getenv("TZ");
    bool set = tz != nullptr;
    if (tzKnown_ && set == tzSet_ && (!set || tz_ == tz)) return false;
    tzKnown_ = true;
    tzSet_ = set;
    tz_ = set ? tz : "";
    tzset();
    return true;
  }

  std::string argv0_;
  PathResolver paths_;
  RightsChange rights_;
  // The path of the last open refused for a link at its last name.
  std::string refusedLink_;
  std::string tz_;
  bool tzSet_ = false;
  bool tzKnown_ = false;
  // The last answer of Now() and the second it was for.
  bool nowKnown_ = false;
  time_t nowAt_ = 0;
  LocalTime now_;
};

Code PosixEnv::Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  file->reset();
  refusedLink_.clear();
  return OpenNamed(path, mode, file);
}

Code PosixEnv::OpenNamed(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  if (mode == OpenMode::kLock) return OpenLock(path, file);
  if (mode == OpenMode::kCreateNew) return CreateNew(path, file);
  bool reading = mode == OpenMode::kReadOnly || mode == OpenMode::kReadLinked;
  int flags = reading ? O_RDONLY : O_RDWR;
  bool append = mode == OpenMode::kAppend || mode == OpenMode::kAppendCreate;
  if (append) flags |= O_APPEND;
  if (!FollowsLink(mode)) flags |= O_NOFOLLOW;

  // The spelling given first: one open when it exists. A file to create is
  // opened without O_CREAT here, so a case variant is not doubled.
  std::string spelled;
  if (Code code = paths_.SpellDirect(path, &spelled)) return code;
  bool created = false;
  // Opened without waiting: a FIFO or a device could block the open itself.
  flags |= O_NONBLOCK;
  AtPath at = At(spelled);
  bool direct = Direct(spelled, at);
  int fd = direct ? OpenFd(at.dir, at.name, flags) : -1;
  if (fd < 0) {
    if (direct && errno != ENOENT) return NoFollowFailure(errno, path);
    SplitPath split;
    if (Code code = paths_.Split(path, &split)) return code;
    bool create = mode == OpenMode::kCreate || mode == OpenMode::kAppendCreate;
    NativePath native = paths_.Resolve(split, create ? PathUse::kCreated : PathUse::kExisting);
    if (native.code != kOk) return native.code;
    at = At(native.path);
    if (create) {
      created = !native.exists;
      paths_.Forget();
      fd = OpenFd(at.dir, at.name, flags | O_CREAT);
    } else {
      if (direct && native.path == spelled) return kFileNotFound;
      fd = OpenFd(at.dir, at.name, flags);
    }
    if (fd < 0) return NoFollowFailure(errno, path);
  }

  auto opened = std::make_unique<PosixFile>(fd);
  struct stat st;
  if (Code code = TakeFileOnly(fd, &st)) return code;
  // A file without any write permission is DOS's read-only file: refused to
  // a writer even when the process could override the permission (root).
  if (!reading && !created && (st.st_mode & 0222) == 0) return kAccessDenied;
  // Truncated only now, so a read-only file refused above keeps its data.
  if (mode == OpenMode::kCreate && st.st_size != 0) {
    if (Code code = opened->Truncate(0)) return code;
  } else {
    opened->KnowSize(static_cast<uint64_t>(st.st_size));
  }
  *file = std::move(opened);
  return kOk;
}

// The lock file: created where it is missing, in the spelling of a case
// variant that is there; never through a link, and never truncated.
Code PosixEnv::OpenLock(const std::string& path, std::unique_ptr<File>* file) {
  SplitPath split;
  if (Code code = paths_.Split(path, &split)) return code;
  NativePath native = paths_.Resolve(split, PathUse::kCreated);
  if (native.code != kOk) return native.code;
  if (!native.exists) paths_.Forget();
  AtPath at = At(native.path);
  int fd = OpenFd(at.dir, at.name, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK);
  // A link in the name's place is refused, not followed.
  if (fd < 0) return NoFollowFailure(errno, path);
  auto opened = std::make_unique<PosixFile>(fd);
  struct stat st;
  if (Code code = TakeFileOnly(fd, &st)) return code;
  int dirFd = -1;
  if (at.dir != AT_FDCWD) {
    dirFd = fcntl(at.dir, F_DUPFD_CLOEXEC, 0);
  } else {
    size_t cut = native.path.find_last_of('/');
    std::string dir = cut == std::string::npos ? "." : native.path.substr(0, cut + 1);
    dirFd = OpenFd(dir, O_RDONLY | O_DIRECTORY);
  }
  if (dirFd >= 0) opened->HoldDirectory(dirFd);
  *file = std::move(opened);
  return kOk;
}

// A file of the pass's own: made only where no name of any spelling is, and
// never through a link that somebody put there (O_EXCL refuses one).
Code PosixEnv::CreateNew(const std::string& path, std::unique_ptr<File>* file) {
  SplitPath split;
  if (Code code = paths_.Split(path, &split)) return code;
  NativePath native = paths_.Resolve(split, PathUse::kCreated);
  if (native.code != kOk) return native.code;
  if (native.exists) return kAccessDenied;
  paths_.Forget();
  AtPath at = At(native.path);
  int fd = OpenFd(at.dir, at.name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
  if (fd < 0) return errno == EEXIST ? kAccessDenied : NoFollowFailure(errno, path);
  auto opened = std::make_unique<PosixFile>(fd);
  opened->KnowSize(0);
  *file = std::move(opened);
  return kOk;
}

// Resolves both names of a rename: the source as it exists, the target as a
// name that is created (an existing case variant keeps its spelling).
Code PosixEnv::RenameNames(const std::string& from, const std::string& to, NativePath* source,
                           NativePath* target) {
  SplitPath fromSplit, toSplit;
  if (Code code = paths_.Split(from, &fromSplit)) return code;
  if (Code code = paths_.Split(to, &toSplit)) return code;
  *source = paths_.Resolve(fromSplit, PathUse::kExisting);
  if (source->code != kOk) return source->code;
  *target = paths_.Resolve(toSplit, PathUse::kCreated);
  return target->code;
}

Code PosixEnv::Rename(const std::string& from, const std::string& to) {
  NativePath source, target;
  if (Code code = RenameNames(from, to, &source, &target)) return code;
  // The target in any spelling is an existing name to DOS.
  if (target.exists) return kAccessDenied;
  paths_.Forget();
  AtPath a = At(source.path);
  AtPath b = At(target.path);
  int r = -1;
#ifdef RENAME_NOREPLACE
  r = renameat2(a.dir, a.name.c_str(), b.dir, b.name.c_str(), RENAME_NOREPLACE);
  if (r != 0 && errno != EINVAL && errno != ENOSYS) return CodeFromErrno(errno, FileOp::kWrite);
#endif
  if (r != 0) {
    // This file system cannot refuse an existing target itself; the check
    // above stands in for it.
    if (renameat(a.dir, a.name.c_str(), b.dir, b.name.c_str()) != 0) {
      return CodeFromErrno(errno, FileOp::kWrite);
    }
  }
  return kOk;
}

Code PosixEnv::Replace(const std::string& from, const std::string& to) {
  NativePath source, target;
  // An existing target in another spelling is the one replaced.
  if (Code code = RenameNames(from, to, &source, &target)) return code;
  paths_.Forget();
  AtPath a = At(source.path);
  AtPath b = At(target.path);
  if (renameat(a.dir, a.name.c_str(), b.dir, b.name.c_str()) != 0) {
    return CodeFromErrno(errno, FileOp::kWrite);
  }
  return kOk;
}

Code PosixEnv::Link(const std::string& from, const std::string& to) {
  NativePath source, target;
  if (Code code = RenameNames(from, to, &source, &target)) return code;
  if (target.exists) return kAccessDenied;
  paths_.Forget();
  // linkat without AT_SYMLINK_FOLLOW names the link itself, never its target.
  AtPath a = At(source.path);
  AtPath b = At(target.path);
  if (linkat(a.dir, a.name.c_str(), b.dir, b.name.c_str(), 0) == 0) return kOk;
  switch (errno) {
    case EEXIST:
      return kAccessDenied;
    // FAT and some shares keep one name per file; a protected file of
    // another account (fs.protected_hardlinks) is refused the same way.
    case EPERM:
    case EOPNOTSUPP:
    case EMLINK:
      return kLinkUnsupported;
    default:
      return CodeFromErrno(errno, FileOp::kWrite);
  }
}

Code PosixEnv::Delete(const std::string& path) {
  SplitPath split;
  if (Code code = paths_.Split(path, &split)) return code;
  std::string spelled = PathResolver::Spelled(split);
  AtPath at = At(spelled);
  bool direct = Direct(spelled, at);
  if (direct && unlinkat(at.dir, at.name.c_str(), 0) == 0) {
    paths_.Forget();
    return kOk;
  }
  if (direct && errno != ENOENT) return CodeFromErrno(errno, FileOp::kWrite);
  NativePath native = paths_.Resolve(split, PathUse::kExisting);
  if (native.code != kOk) return native.code;
  if (direct && native.path == spelled) return kFileNotFound;
  paths_.Forget();
  at = At(native.path);
  if (unlinkat(at.dir, at.name.c_str(), 0) != 0) return CodeFromErrno(errno, FileOp::kWrite);
  return kOk;
}

Code PosixEnv::DirectoryOf(const std::string& path, std::string* dir) {
  SplitPath split;
  if (Code code = paths_.Split(path, &split)) return code;
  size_t dirParts = split.parts.empty() ? 0 : split.parts.size() - 1;
  NativePath native = paths_.Resolve(split, dirParts, PathUse::kExisting);
  if (native.code != kOk) return kPathNotFound;
  *dir = std::move(native.path);
  return kOk;
}

Code PosixEnv::SyncDirOf(const std::string& path) {
  std::string dir;
  if (Code code = DirectoryOf(path, &dir)) return code;
  int held = paths_.HeldFd(dir);
  int fd = held >= 0 ? fcntl(held, F_DUPFD_CLOEXEC, 0) : OpenFd(dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return CodeFromErrno(errno, FileOp::kOther, errno == ENOENT);
  int r;
  do {
    r = fsync(fd);
  } while (r != 0 && RetryAfter(errno));
  // A file system that cannot sync a directory at all (EINVAL) leaves
  // nothing to wait for; that is no failure of the run.
  Code code = r == 0 || errno == EINVAL ? kOk : CallFailure(errno, FileOp::kWrite);
  close(fd);
  return code;
}

LocalTime PosixEnv::Now() {
  bool zoneChanged = FollowTimeZone();
  time_t t = time(nullptr);
  // Within the same second and zone the answer is the one given last: a
  // pass writes many log lines a second.
  if (!zoneChanged && nowKnown_ && t == nowAt_) return now_;
  struct tm tm;
  LocalTime now;
  nowKnown_ = false;
  if (localtime_r(&t, &tm) == nullptr) return now;
  now.year = static_cast<uint16_t>(tm.tm_year + 1900);
  now.month = static_cast<uint16_t>(tm.tm_mon + 1);
  now.day = static_cast<uint16_t>(tm.tm_mday);
  now.hour = static_cast<uint16_t>(tm.tm_hour);
  now.minute = static_cast<uint16_t>(tm.tm_min);
  now.second = static_cast<uint16_t>(tm.tm_sec);
  nowKnown_ = true;
  nowAt_ = t;
  now_ = now;
  return now;
}

std::vector<std::string> PosixEnv::Environment() {
  std::vector<std::string> list;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) list.emplace_back(*e);
  return list;
}

std::string PosixEnv::ProgramPath() {
  if (argv0_.empty() || argv0_.find('/') != std::string::npos) return argv0_;
  // Searched as the shell did; a link found on the way is the program's path.
  const char* env = getenv("PATH");
  std::string search = env != nullptr ? env : "/bin:/usr/bin";
  size_t pos = 0;
  while (true) {
    size_t end = search.find(':', pos);
    std::string_view dir = std::string_view(search).substr(
        pos, end == std::string::npos ? std::string::npos : end - pos);
    if (dir.empty()) dir = ".";
    std::string candidate(dir);
    if (candidate.back() != '/') candidate += '/';
    candidate += argv0_;
    if (IsExecutableFile(candidate)) return candidate;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return argv0_;
}

// Spellings of a name.

Code PosixEnv::Spellings(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  SplitPath split;
  if (Code code = paths_.Split(path, &split)) return code;
  return paths_.Spellings(split, names);
}

Code PosixEnv::Inspect(const std::string& path, EntryInfo* info) {
  *info = EntryInfo{};
  SplitPath split;
  if (Code code = paths_.Split(path, &split)) return code;
  NativePath native = paths_.Resolve(split, PathUse::kExisting);
  if (native.code == kFileNotFound) return kOk;
  if (native.code != kOk) return native.code;
  struct stat st;
  AtPath at = At(native.path);
  if (fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return kOk;
    return CodeFromErrno(errno, FileOp::kOther);
  }
  info->exists = true;
  info->link = S_ISLNK(st.st_mode);
  if (info->link) {
    info->linkAccess =
        FileAccess{true, static_cast<uint32_t>(st.st_mode & 07777),
                   static_cast<uint32_t>(st.st_uid), static_cast<uint32_t>(st.st_gid)};
  }
  // What the name leads to; a link that leads nowhere leads to no file.
  if (info->link && fstatat(at.dir, at.name.c_str(), &st, 0) != 0) return kOk;
  info->regular = S_ISREG(st.st_mode);
  info->directory = S_ISDIR(st.st_mode);
  info->links = static_cast<uint32_t>(st.st_nlink);
  info->stamp = StampOf(st);
  info->id = info->stamp.id;
  info->access = FileAccess{true, static_cast<uint32_t>(st.st_mode & 07777),
                            static_cast<uint32_t>(st.st_uid), static_cast<uint32_t>(st.st_gid)};
  // A file without any write permission is read-only to the pass, root's too.
  info->writable = faccessat(at.dir, at.name.c_str(), W_OK, AT_EACCESS) == 0 &&
                   (info->directory || (st.st_mode & 0222) != 0);
  return kOk;
}

AtPath PosixEnv::At(const std::string& native) const {
  if (!paths_.HoldsAny()) return AtPath{AT_FDCWD, native};
  size_t cut = native.find_last_of('/');
  if (cut + 1 == native.size()) return AtPath{AT_FDCWD, native};
  int held = paths_.HeldFd(DirPart(native, cut));
  if (held < 0) return AtPath{AT_FDCWD, native};
  return AtPath{held, cut == std::string::npos ? native : native.substr(cut + 1)};
}

Code PosixEnv::HoldDirectoryOf(const std::string& path) {
  std::string dir;
  if (Code code = DirectoryOf(path, &dir)) return code;
  int fd = OpenFd(dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return CodeFromErrno(errno, FileOp::kOther, errno == ENOENT);
  paths_.Hold(dir, fd);
  return kOk;
}

Code PosixEnv::TakeRights(const FileAccess& owner, std::string* account) {
  account->clear();
  if (!MayTakeRights()) return kInvalidFunction;
  Code code = TakeAccountRights(owner.owner, owner.group, account);
  // What the directories held was seen with root's rights.
  paths_.Forget();
  return code;
}

}  // namespace

std::unique_ptr<Env> NewPosixEnv(const std::string& argv0, const std::string& workDir,
                                 RightsChange rights) {
  return std::make_unique<PosixEnv>(argv0, workDir, rights);
}

}  // namespace quillet
