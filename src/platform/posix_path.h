#ifndef QUILLET_PLATFORM_POSIX_PATH_H_
#define QUILLET_PLATFORM_POSIX_PATH_H_

#include <dirent.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/env.h"
#include "platform/failure.h"

namespace quillet {

// A DOS path cut at its separators, hanging from a native directory.
struct SplitPath {
  std::string base;                // native directory; "" is the current one
  std::vector<std::string> parts;  // the components in the spelling given
};

// What the last component of a path to resolve must be.
enum class PathUse {
  kExisting,  // an entry that exists: a file to open, delete or rename
  kCreated,   // a name to create: its directories exist, the name may not
};

struct NativePath {
  Code code = kOk;      // 2 (last component) or 3 (a directory) when missing
  std::string path;     // the native path
  bool exists = false;  // the last component was found, as spelled or as a case variant
};

// Turns the DOS paths of the host's files into native paths. DOS does not
// see case, the native file system does: a component missing in the spelling
// given is looked for among its directory's entries ignoring ASCII case.
// What a directory holds is remembered between lookups (checked against the
// directory's identity and times), so that a board copied from DOS in lower
// case does not make every user's lookup list a directory.
class PathResolver {
 public:
  explicit PathResolver(std::string workDir);
  ~PathResolver() { Release(); }
  PathResolver(const PathResolver&) = delete;
  PathResolver& operator=(const PathResolver&) = delete;

  // Sets the drive letters; relative directories are taken from the work directory.
  void SetDrives(const DriveMap& drives);
  // Cuts `dos` at its separators and maps its drive; 3 for an unmapped drive.
  Code Split(const std::string& dos, SplitPath* out) const;
  // Returns the native path spelled exactly as given: the one to try first.
  // The native path in the spelling given, as Spelled(Split(dos)) gives it,
  // built in one go: the fast path of an open whose name exists as written.
  Code SpellDirect(const std::string& dos, std::string* native) const;
  static std::string Spelled(const SplitPath& path, size_t parts);
  static std::string Spelled(const SplitPath& path) { return Spelled(path, path.parts.size()); }
  // Resolves every component of the first `parts` that does not exist as spelled.
  NativePath Resolve(const SplitPath& path, size_t parts, PathUse use);
  NativePath Resolve(const SplitPath& path, PathUse use) {
    return Resolve(path, path.parts.size(), use);
  }
  // Forgets what directories held; called after the program changed one.
  void Forget() { dirs_.clear(); }

  // Directories held open: the names in one are looked up through its
  // descriptor, not through its path, whatever is later put in its place.
  // `dir` is the native path as Resolve returns it; the resolver takes
  // the descriptor over (a second hold of one directory replaces the first).
  void Hold(const std::string& dir, int fd);
  // Closes every held directory.
  void Release();
  // The held descriptor of native directory `dir`, or -1.
  int HeldFd(const std::string& dir) const;
  bool HoldsAny() const { return !held_.empty(); }
  // True when native directory `dir` is a held one in another spelling of
  // its letters: not the same name to the system, the same to DOS.
  bool HeldAsAnotherSpelling(const std::string& dir) const;

  // Sets `names` to the entries of the directory of `path` equal to its
  // last component ignoring case, in byte order; the directory is listed
  // afresh (posix_spellings.cpp).
  Code Spellings(const SplitPath& path, std::vector<std::string>* names);

 private:
  // The native directory a DOS path hangs from (drive, root or work
  // directory) and where its components begin.
  Code Base(const std::string& dos, std::string* base, size_t* pos) const;
  // A directory's identity and times when it was listed.
  struct DirStamp {
    uint64_t dev = 0, ino = 0;
    int64_t mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
    bool operator==(const DirStamp&) const = default;
  };
  struct DirListing {
    DirStamp stamp;
    // Upper-cased name -> the first spelling of it in byte order.
    std::unordered_map<std::string, std::string> byFolded;
  };
  enum class Variant { kFound, kNone, kNoDirectory };

  // Looks in directory `dir` for an entry equal to `name` ignoring case.
  Variant FindVariant(const std::string& dir, const std::string& name, std::string* found);
  // Whether `name` is an entry of directory `dir` (`path` joins them).
  bool EntryExists(const std::string& dir, const std::string& name, const std::string& path) const;

  std::string workDir_;
  DriveMap drives_;
  std::unordered_map<std::string, DirListing> dirs_;
  std::unordered_map<std::string, int> held_;
};

// The stream of a directory's entries from its start: through the held
// descriptor `heldFd` when it is one (a copy of it, so the stream's close
// leaves it open), else opened by `path`. Null with errno set on failure.
DIR* OpenDirStream(int heldFd, const std::string& path);

// ASCII upper case of a name: DOS folds only a to z.
std::string FoldName(const std::string& name);

}  // namespace quillet

#endif  // QUILLET_PLATFORM_POSIX_PATH_H_
