#ifndef QUILLET_PLATFORM_ENV_H_
#define QUILLET_PLATFORM_ENV_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "platform/wide_text.h"

namespace quillet {

// Who may use a file: its permission bits and its owner and group, where the
// system has them.
struct FileAccess {
  bool known = false;  // false where the system keeps no such bits (Windows)
  uint32_t mode = 0;   // permission bits
  uint32_t owner = 0;
  uint32_t group = 0;
};

// What tells one file from another whatever name it is reached by: its
// device and inode, or on Windows its volume and file index.
struct FileId {
  bool known = false;
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

// What a pass compares to tell whether a file is still the one it read:
// which file it is, its length, and the times of its last change to data
// (modified) and to anything at all, data, links or rights (changed), in
// nanoseconds of the system's clock where it has them.
struct FileStamp {
  FileId id;
  uint64_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};

// What a name is, looked at without following it when it is a symbolic link.
// The other fields describe the file the name leads to (the link's target).
struct EntryInfo {
  bool exists = false;     // the name is there (also a link that leads nowhere)
  bool link = false;       // the name itself is a symbolic link
  bool regular = false;    // it leads to a regular file
  bool directory = false;  // it leads to a directory
  bool writable = false;   // the process may write to it (a directory: make names in it)
  uint32_t links = 0;      // the hard links of the file it leads to
  FileId id;               // known when it leads to a file
  FileAccess access;       // of the file it leads to
  FileAccess linkAccess;   // of the link itself, where `link`
  FileStamp stamp;         // of the file it leads to, where `id` is known
};

// An open file of the operating system. Every method returns a DOS failure
// code (0 on success). Paths never reach this level: see Env.
class File {
 public:
  virtual ~File() = default;
  // Reads `n` bytes at the file position, fewer only at the end of the
  // file; `*got` is 0 there.
  virtual Code Read(void* buf, size_t n, size_t* got) = 0;
  // Writes all `n` bytes at the file position (at the end in append mode);
  // a short write is 101.
  virtual Code Write(const void* buf, size_t n) = 0;
  // Moves the file position to byte `offset`.
  virtual Code Seek(uint64_t offset) = 0;
  // Returns the length of the file in bytes.
  virtual Code Size(uint64_t* size) = 0;
  // Cuts the file to `size` bytes.
  virtual Code Truncate(uint64_t size) = 0;
  // Hands the file's data to the disk (fsync).
  virtual Code Sync() = 0;
  // Closes the file; later calls fail with 103.
  virtual Code Close() = 0;
  // Takes an exclusive lock on the whole file without waiting: 5 when another
  // open of it holds one. It ends with the close or with the process,
  // however the process ends.
  virtual Code Lock() = 0;
  // Returns the file's permission bits, owner and group.
  virtual Code GetAccess(FileAccess* access) = 0;
  // Gives the file the permission bits of `access`, then its owner and group
  // where the process may; `*ownerKept` is false when those could not be set.
  virtual Code SetAccess(const FileAccess& access, bool* ownerKept) = 0;
  // Appends bytes [offset, offset + n) of `from` at the file position by the
  // system's own copy, leaving from's position as it was; `*copied` says how
  // many went, and kCopyUnsupported that the system will not copy the rest.
  virtual Code CopyRange(File& from, uint64_t offset, uint64_t n, uint64_t* copied) = 0;
  // Returns what tells the file from every other, to compare with the
  // `id` of EntryInfo.
  virtual Code Identity(FileId* id) = 0;
  // Returns the file's identity, length and times, to compare with the
  // `stamp` of EntryInfo.
  virtual Code Stamp(FileStamp* stamp) = 0;
};

// No mode but kReadLinked and the two append modes follows a symbolic link
// (on Windows a reparse point) at the last name of the path: such a name is
// refused with 5, so that whoever may put names in a board's directory
// cannot send a write, or a read that is shown, to a file of their choice.
// Directories on the way are followed as usual.
enum class OpenMode {
  kReadWrite,  // an existing file, read and write access asked (as DOS did)
  kReadOnly,   // an existing file, read access only
  // As kReadOnly, following a link at the last name: the settings file,
  // which a sysop may keep elsewhere and link into the board.
  kReadLinked,
  kCreate,  // created empty, or an existing one truncated; read and write
  // Created empty where no entry of that name is, in any spelling and of
  // any kind (a link included): 5 otherwise. Read and write.
  kCreateNew,
  kAppend,  // an existing file, writes go to its end; read access too
  // As kAppend, and a missing file is created empty; an existing one is
  // never truncated. The appends follow a link: a sysop may link the log
  // to where the system keeps its logs. Each write lands at the end the file has at that
  // moment, so two processes appending to one file keep each other's bytes.
  kAppendCreate,
  // A lock file: the existing file or a new empty one, read access only,
  // never through a symbolic link (5). Its Lock() also locks the directory
  // that holds it where the system can, and on Windows the name cannot be
  // deleted while it is open: the lock then holds even when somebody
  // deletes the file's name.
  kLock,
};

// Local date and time of the clock.
struct LocalTime {
  uint16_t year = 0, month = 0, day = 0;
  uint16_t hour = 0, minute = 0, second = 0;
};

// Drive letter (upper case) -> native directory, from [DRIVES] of the settings.
using DriveMap = std::map<char, std::string>;

// Everything the program needs of the operating system. Paths given to it are
// DOS paths (backslash or slash separators, optional drive letter, any case);
// the implementation translates them at this boundary.
class Env {
 public:
  virtual ~Env() = default;
  // Opens the file at `path` in `mode`.
  virtual Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) = 0;
  // Renames `from` to `to`; an existing `to` fails with 5, as on DOS.
  virtual Code Rename(const std::string& from, const std::string& to) = 0;
  // Renames `from` to `to` in one atomic step, replacing an existing `to`
  // (which keeps the spelling it has): at no moment is `to` missing. It
  // needs no free space.
  virtual Code Replace(const std::string& from, const std::string& to) = 0;
  // Gives the file at `from` the second name `to`, in the same directory,
  // without following a link at `from`: an existing `to` fails with 5, and
  // a file system that keeps no second names (FAT, some shares) with
  // kLinkUnsupported.
  virtual Code Link(const std::string& from, const std::string& to) = 0;
  // Deletes the file at `path`.
  virtual Code Delete(const std::string& path) = 0;
  // Hands the directory that holds `path` to the disk, so renames and
  // creations in it survive a crash.
  virtual Code SyncDirOf(const std::string& path) = 0;
  // Sets the drive letters that DOS paths may use.
  virtual void SetDrives(const DriveMap& drives) = 0;
  // Returns the local date and time.
  virtual LocalTime Now() = 0;
  // Returns the environment strings "NAME=value" in the system's order.
  virtual std::vector<std::string> Environment() = 0;
  // Calls `visit` with each environment string in the system's order until
  // it returns false; an implementation may do so without copying them.
  virtual void VisitEnvironment(const std::function<bool(std::string_view)>& visit) {
    for (const std::string& entry : Environment()) {
      if (!visit(entry)) return;
    }
  }
  // Returns the path by which the program was started.
  virtual std::string ProgramPath() = 0;

  // Spellings of a name.
  // Sets `names` to the names in the directory of `path` equal to its last
  // component ignoring case, in byte order (none when it is not there).
  virtual Code Spellings(const std::string& path, std::vector<std::string>* names) = 0;
  // Looks at the name `path` without following it: a name that is not there
  // is no failure (`exists` false); a directory on the way that is missing
  // or cannot be reached is 3, one that may not be searched 5.
  virtual Code Inspect(const std::string& path, EntryInfo* info) = 0;

  // The directory a pass works in.
  // Opens the directory that holds `path` once: from then on every open,
  // rename, link, delete, look and sync of a name in it goes to that
  // directory, whatever is later put in place of it or of a directory on
  // the way. A later hold of the same directory replaces this one.
  virtual Code HoldDirectoryOf(const std::string& path) {
    (void)path;
    return kOk;
  }
  // Lets go of every directory held; names are then found afresh.
  virtual void ReleaseDirectories() {}

  // Whose rights the process uses.
  // True when the process runs with root's rights and may take another
  // account's for good (only where the program was built to allow it).
  virtual bool MayTakeRights() { return false; }
  // Takes for good the rights of the account `owner.owner`: its
  // supplementary groups, its group (its own where the system knows the
  // account, else `owner.group`) and its user. `*account` is its name, or
  // its number where it has none.
  virtual Code TakeRights(const FileAccess& owner, std::string* account) {
    (void)owner;
    account->clear();
    return kInvalidFunction;
  }
  // The name of account `user`, or its number where it has none.
  virtual std::string AccountName(uint32_t user) { return std::to_string(user); }

  // Why an open failed.
  // True when the last open of `path` was refused because a symbolic link
  // stood at its last name (one that is gone again by now included).
  virtual bool RefusedLink(const std::string& path) {
    (void)path;
    return false;
  }
};

// Passes every call to another Env; tests override what they need.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env* target) : target_(target) {}
  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    return target_->Open(path, mode, file);
  }
  Code Rename(const std::string& from, const std::string& to) override {
    return target_->Rename(from, to);
  }
  Code Replace(const std::string& from, const std::string& to) override {
    return target_->Replace(from, to);
  }
  Code Link(const std::string& from, const std::string& to) override {
    return target_->Link(from, to);
  }
  Code Delete(const std::string& path) override { return target_->Delete(path); }
  Code SyncDirOf(const std::string& path) override { return target_->SyncDirOf(path); }
  void SetDrives(const DriveMap& drives) override { target_->SetDrives(drives); }
  LocalTime Now() override { return target_->Now(); }
  std::vector<std::string> Environment() override { return target_->Environment(); }
  std::string ProgramPath() override { return target_->ProgramPath(); }

  // Spellings of a name.
  Code Spellings(const std::string& path, std::vector<std::string>* names) override {
    return target_->Spellings(path, names);
  }
  Code Inspect(const std::string& path, EntryInfo* info) override {
    return target_->Inspect(path, info);
  }
  Code HoldDirectoryOf(const std::string& path) override { return target_->HoldDirectoryOf(path); }
  void ReleaseDirectories() override { target_->ReleaseDirectories(); }
  bool MayTakeRights() override { return target_->MayTakeRights(); }
  Code TakeRights(const FileAccess& owner, std::string* account) override {
    return target_->TakeRights(owner, account);
  }
  std::string AccountName(uint32_t user) override { return target_->AccountName(user); }
  bool RefusedLink(const std::string& path) override { return target_->RefusedLink(path); }

 protected:
  Env* target() const { return target_; }
  void SetTarget(Env* target) { target_ = target; }

 private:
  Env* target_;
};

// The POSIX implementation. Relative paths are taken from `workDir` (the
// process's current directory when empty); `argv0` is how the program was
// started, searched in PATH when it holds no slash.
// With `rights` kMayTake, a process of root's may take a board account's
// rights (TakeRights); only the programs' own entry points ask for it, so
// that a test that runs a pass within its own process keeps its rights.
enum class RightsChange { kKeep, kMayTake };
std::unique_ptr<Env> NewPosixEnv(const std::string& argv0, const std::string& workDir = "",
                                 RightsChange rights = RightsChange::kKeep);

// The Win32 implementation (Windows builds only). Paths are native: drive
// letters as they stand, either separator, any case; relative paths are taken
// from `workDir` (the process's current directory when empty). The program's
// path is its module file name. Paths are UTF-8 where their bytes form it
// and DOS text (code page 437) elsewhere; where that names nothing on the
// disk, the DOS bytes are read in the system's OEM code page, or in
// `dosFallback` (for tests).
std::unique_ptr<Env> NewWin32Env(const std::string& workDir = "");
std::unique_ptr<Env> NewWin32Env(const std::string& workDir, const HighHalf& dosFallback);

// The implementation for the system the program is built for.
std::unique_ptr<Env> NewSystemEnv(const std::string& argv0, const std::string& workDir = "",
                                  RightsChange rights = RightsChange::kKeep);

}  // namespace quillet

#endif  // QUILLET_PLATFORM_ENV_H_
