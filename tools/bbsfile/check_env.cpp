// The file layer of bbsfile check: reads only, and the path resolution of
// the program's own path layer.

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "check.h"
#include "file_io.h"
#include "platform/fs_path.h"
#include "text.h"
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix_path.h"
#endif

namespace quillet::bbsfile {

namespace {

// Refuses the file's changes; reads, sizes and access bits pass on.
class ReadOnlyFile final : public File {
 public:
  ReadOnlyFile(std::unique_ptr<File> f, std::vector<std::string>& refused, std::string path)
      : f_(std::move(f)), refused_(refused), path_(std::move(path)) {}
  Code Read(void* buf, size_t n, size_t* got) override { return f_->Read(buf, n, got); }
  Code Write(const void*, size_t) override { return Refuse("write"); }
  Code Seek(uint64_t offset) override { return f_->Seek(offset); }
  Code Size(uint64_t* size) override { return f_->Size(size); }
  Code Truncate(uint64_t) override { return Refuse("truncate"); }
  Code CopyRange(File&, uint64_t, uint64_t, uint64_t*) override { return Refuse("copy into"); }
  Code Sync() override { return kOk; }
  Code Close() override { return f_->Close(); }
  Code Lock() override { return f_->Lock(); }
  Code GetAccess(FileAccess* access) override { return f_->GetAccess(access); }
  Code Identity(FileId* id) override { return f_->Identity(id); }
  Code Stamp(FileStamp* stamp) override { return f_->Stamp(stamp); }
  Code SetAccess(const FileAccess&, bool*) override { return Refuse("set the access of"); }

 private:
  Code Refuse(const char* what) {
    refused_.push_back(std::string(what) + " " + path_);
    return kAccessDenied;
  }
  std::unique_ptr<File> f_;
  std::vector<std::string>& refused_;
  std::string path_;
};

}  // namespace

ReadOnlyEnv::ReadOnlyEnv(std::unique_ptr<Env> target, std::string program)
    : EnvWrapper(target.get()), own_(std::move(target)), program_(std::move(program)) {}

Code ReadOnlyEnv::Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  if (mode == OpenMode::kCreate || mode == OpenMode::kCreateNew || mode == OpenMode::kAppend ||
      mode == OpenMode::kAppendCreate || mode == OpenMode::kLock) {
    const char* what = mode == OpenMode::kCreate || mode == OpenMode::kCreateNew ? "create "
                       : mode == OpenMode::kLock                                 ? "lock "
                                                                                 : "append to ";
    refused_.push_back(what + path);
    return kAccessDenied;
  }
  // Opened for reading and writing where the pass asks for that, so a file
  // the pass could not write is found out; nothing is written through it.
  std::unique_ptr<File> f;
  Code code = target()->Open(path, mode, &f);
  if (code != kOk) return code;
  *file = std::make_unique<ReadOnlyFile>(std::move(f), refused_, path);
  return kOk;
}

Code ReadOnlyEnv::Rename(const std::string& from, const std::string& to) {
  refused_.push_back("rename " + from + " to " + to);
  return kAccessDenied;
}

Code ReadOnlyEnv::Replace(const std::string& from, const std::string& to) {
  refused_.push_back("replace " + to + " by " + from);
  return kAccessDenied;
}

Code ReadOnlyEnv::Link(const std::string& from, const std::string& to) {
  refused_.push_back("link " + from + " to " + to);
  return kAccessDenied;
}

Code ReadOnlyEnv::Delete(const std::string& path) {
  refused_.push_back("delete " + path);
  return kAccessDenied;
}

Code ReadOnlyEnv::SyncDirOf(const std::string&) {
  return kOk;
}

void ReadOnlyEnv::SetDrives(const DriveMap& drives) {
  drives_ = drives;
  target()->SetDrives(drives);
}

std::string ReadOnlyEnv::ProgramPath() {
#ifdef _WIN32
  // The Win32 layer names the running module, which is bbsfile itself.
  return program_;
#else
  // The POSIX layer searches PATH for a bare name, as the program does.
  return target()->ProgramPath();
#endif
}

Resolved ResolveDos(const std::string& workDir, const DriveMap& drives, const std::string& dos,
                    bool created) {
  Resolved out;
#ifdef _WIN32
  // Windows paths are native as they stand.
  (void)drives;
  namespace fs = std::filesystem;
  const fs::path p = (FsPath(workDir) / FsPath(dos)).lexically_normal();
  out.native = NativeShape(PathText(p));
  std::error_code ec;
  if (!fs::exists(created ? p.parent_path() : p, ec)) {
    out.code = fs::exists(p.parent_path(), ec) ? kFileNotFound : kPathNotFound;
  }
#else
  PathResolver paths(workDir);
  paths.SetDrives(drives);
  SplitPath split;
  out.code = paths.Split(dos, &split);
  if (out.code != kOk) return out;
  NativePath n = paths.Resolve(split, created ? PathUse::kCreated : PathUse::kExisting);
  out.code = n.code;
  out.native = n.path;
  // A directory on the way is missing: the part that is there is shown as
  // it is spelt on the disk, the rest as given.
  for (size_t have = split.parts.size(); out.native.empty() && have-- > 0;) {
    NativePath there = paths.Resolve(split, have, PathUse::kExisting);
    if (there.code != kOk) continue;
    out.native = there.path;
    for (size_t i = have; i < split.parts.size(); ++i) {
      out.native = InDir(out.native, split.parts[i]);
    }
  }
  if (out.native.empty()) out.native = PathResolver::Spelled(split);
  if (!out.native.empty() && out.native[0] != '/') out.native = InDir(workDir, out.native);
  out.native = PathText(FsPath(out.native).lexically_normal());
#endif
  return out;
}

std::string NativeShape(std::string path) {
#ifdef _WIN32
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
#endif
  return path;
}

std::string NativeIn(const std::string& dir, const std::string& name) {
#ifdef _WIN32
  if (dir.empty()) return name;
  if (dir.back() == '\\' || dir.back() == '/') return NativeShape(dir + name);
  return NativeShape(dir + "\\" + name);
#else
  return InDir(dir, name);
#endif
}

int WriteRefusal(const std::string& native, bool create) {
#ifdef _WIN32
  // Windows keeps no write bits: the read-only attribute refuses a file to
  // every writer (and to a replace or a delete), which the C library shows
  // as a missing write permission. A directory's attribute refuses nothing.
  namespace fs = std::filesystem;
  if (create) return 0;
  std::error_code ec;
  const fs::file_status st = fs::status(FsPath(native), ec);
  if (ec || !fs::is_regular_file(st)) return 0;
  return (st.permissions() & fs::perms::owner_write) == fs::perms::none ? EACCES : 0;
#else
  // With the effective ids, which are those the pass would have: check has
  // taken the board account's rights where root started it.
  // A new file is made in its directory: that is what must take it.
  const std::filesystem::path dir = FsPath(native).parent_path();
  const std::string path = !create ? native : dir.empty() ? std::string(".") : PathText(dir);
  const int want = create ? W_OK | X_OK : W_OK;
  return faccessat(AT_FDCWD, path.c_str(), want, AT_EACCESS) == 0 ? 0 : errno;
#endif
}

std::string Shown(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // A whole UTF-8 sequence of a letter from U+00A0 up (no C1 control, no
    // overlong form) passes; anything else is shown by its bytes.
    size_t n = b >= 0xC2 && b <= 0xDF   ? 2
               : b >= 0xE0 && b <= 0xEF ? 3
               : b >= 0xF0 && b <= 0xF4 ? 4
                                        : 0;
    bool whole = n > 0 && i + n <= text.size();
    for (size_t k = 1; whole && k < n; ++k) {
      whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    if (whole && n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)
      whole = false;
    if (whole && n == 3 && b == 0xE0 && static_cast<unsigned char>(text[i + 1]) < 0xA0)
      whole = false;
    if (whole && n == 4 && b == 0xF0 && static_cast<unsigned char>(text[i + 1]) < 0x90)
      whole = false;
    if (whole && n == 4 && b == 0xF4 && static_cast<unsigned char>(text[i + 1]) > 0x8F)
      whole = false;
    if (whole) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += Format("\\x%02X", b);
      ++i;
    }
  }
  return out;
}

}  // namespace quillet::bbsfile
