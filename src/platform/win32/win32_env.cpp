// The Env of Windows. Paths are handed to the system as they are: Windows
// has drive letters, takes both separators and does not see case, as DOS.
// The system is always called by its wide (UTF-16) names, so a name in any
// language reaches it whole: a path the program holds is UTF-8 where it
// came from the system and DOS text where it came from a board's own file
// (wide_text.h), and what the system hands back is UTF-8.

#include <windows.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/wide_text.h"
#include "platform/win32_failure.h"

namespace quillet {

namespace {

// The most one ReadFile or WriteFile is handed at a time.
constexpr DWORD kMaxIo = DWORD{1} << 30;
// Win32 errors this file raises itself.
constexpr DWORD kErrorNegativeSeek = ERROR_NEGATIVE_SEEK;

Code LastCode(FileOp op) {
  return CodeFromWin32Error(GetLastError(), op);
}

int64_t Ticks(LARGE_INTEGER t) {
  return static_cast<int64_t>(t.QuadPart);
}

// The identity, length and times of an open file. The change time (of data
// or of the file's own information, names included) is NTFS's ChangeTime.
Code StampOf(HANDLE h, FileStamp* stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandle(h, &info) ||
      !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
    return CodeFromWin32Error(GetLastError(), FileOp::kOther);
  }
  stamp->id = FileId{true, info.dwVolumeSerialNumber,
                     (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  stamp->size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  stamp->modified = Ticks(basic.LastWriteTime);
  stamp->changed = Ticks(basic.ChangeTime);
  return kOk;
}

class Win32File final : public File {
 public:
  Win32File(HANDLE handle, bool writable, bool append)
      : handle_(handle), writable_(writable), append_(append) {}
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  Code Read(void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (handle_ == INVALID_HANDLE_VALUE) return kFileNotOpen;
    auto* p = static_cast<char*>(buf);
    while (*got < n) {
      DWORD want = static_cast<DWORD>(std::min<size_t>(n - *got, kMaxIo));
      DWORD r = 0;
      if (!ReadFile(handle_, p + *got, want, &r, nullptr)) {
        DWORD err = GetLastError();
        if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE) break;
        return CodeFromWin32Error(err, FileOp::kRead);
      }
      if (r == 0) break;
      *got += r;
    }
    return kOk;
  }

  Code Write(const void* buf, size_t n) override {
    if (handle_ == INVALID_HANDLE_VALUE) return kFileNotOpen;
    // As the POSIX layer: a handle opened for reading is the wrong handle.
    if (!writable_) return kInvalidHandle;
    if (!append_) return WriteAll(buf, n, nullptr);
    // In append mode each write goes to the end the file has as it is
    // written (the offset of all ones): a seek to the end first would let
    // another process's line in between. Not every file system makes that
    // end one with the write (a share, Wine), so the writers of the file
    // also take turns on a byte far past any data, which no one reads or
    // writes; a file system without locks is written as before. The handle
    // keeps its write access for the cut of the end mark at open.
    OVERLAPPED turn = TurnByte();
    bool turned = LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != 0;
    OVERLAPPED atEnd{};
    atEnd.Offset = atEnd.OffsetHigh = 0xFFFFFFFF;
    Code code = WriteAll(buf, n, &atEnd);
    if (turned) {
      turn = TurnByte();
      UnlockFileEx(handle_, 0, 1, 0, &turn);
    }
    return code;
  }

  Code Seek(uint64_t offset) override {
    if (handle_ == INVALID_HANDLE_VALUE) return kFileNotOpen;
    if (offset > static_cast<uint64_t>(std::numeric_limits<LONGLONG>::max())) {
      return CodeFromWin32Error(kErrorNegativeSeek, FileOp::kOther);
    }
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) return LastCode(FileOp::kOther);
    return kOk;
  }

  Code Size(uint64_t* size) override {
    *size = 0;
    if (handle_ == INVALID_HANDLE_VALUE) return kFileNotOpen;
    LARGE_INTEGER length;
    if (!GetFileSizeEx(handle_, &length)) return LastCode(FileOp::kOther);
    *size = static_cast<uint64_t>(length.QuadPart);
    return kOk;
  }

  Code Truncate(uint64_t size) override {
    if (handle_ == INVALID_HANDLE_VALUE) return kFileNotOpen;
    if (size > static_cast<uint64_t>(std::numeric_limits<LONGLONG>::max())) {
      return CodeFromWin32Error(ERROR_FILE_TOO_LARGE, FileOp::kWrite);
    }
    // SetEndOfFile cuts at the file position; the position itself stays
    // where it was, as with ftruncate.
    LARGE_INTEGER zero{}, at, to;
    if (!SetFilePointerEx(handle_, zero, &at, FILE_CURRENT)) return LastCode(FileOp::kOther);
    to.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) return LastCode(FileOp::kOther);
    Code code = SetEndOfFile(handle_) ? kOk : LastCode(FileOp::kWrite);
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) && code == kOk) {
      code = LastCode(FileOp::kOther);
    }
    return code;
  }

  Code Sync() override {
    if (handle_ == INVALID_HANDLE_VALUE) return kFileNotOpen;
    // A file open for reading has nothing to hand over, and Windows refuses
    // to flush it.
    if (!writable_) return kOk;
    return FlushFileBuffers(handle_) ? kOk : LastCode(FileOp::kWrite);
  }

  Code Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return kFileNotOpen;
    HANDLE h = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(h) ? kOk : LastCode(FileOp::kWrite);
  }

  // Windows keeps the buffered copy: the caller reads and writes the bytes.
  Code CopyRange(File& from, uint64_t offset, uint64_t n, uint64_t* copied) override {
    (void)from, (void)offset, (void)n;
    *copied = 0;
    return kCopyUnsupported;
  }

  Code Lock() override {
    if (handle_ == INVALID_HANDLE_VALUE) return kFileNotOpen;
    // One byte stands for the file; the system drops the lock with the
    // handle, also when the process is ended from outside.
    OVERLAPPED at{};
    if (LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      return kOk;
    }
    DWORD err = GetLastError();
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return kAccessDenied;
    return CodeFromWin32Error(err, FileOp::kOther);
  }

  Code Identity(FileId* id) override {
    *id = FileId{};
    if (handle_ == INVALID_HANDLE_VALUE) return kFileNotOpen;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_, &info)) return LastCode(FileOp::kOther);
    *id = FileId{true, info.dwVolumeSerialNumber,
                 (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    return kOk;
  }

  Code Stamp(FileStamp* stamp) override {
    *stamp = FileStamp{};
    if (handle_ == INVALID_HANDLE_VALUE) return kFileNotOpen;
    return StampOf(handle_, stamp);
  }

  // Windows keeps no permission bits a pass could lose: the read-only
  // attribute already stops a pass at its open.
  Code GetAccess(FileAccess* access) override {
    *access = FileAccess{};
    return handle_ == INVALID_HANDLE_VALUE ? kFileNotOpen : kOk;
  }
  Code SetAccess(const FileAccess&, bool* ownerKept) override {
    *ownerKept = true;
    return handle_ == INVALID_HANDLE_VALUE ? kFileNotOpen : kOk;
  }

 private:
  HANDLE handle_;
  bool writable_;
  bool append_;

  // The byte the appending writers of a file take turns on.
  static OVERLAPPED TurnByte() {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFF0;
    at.OffsetHigh = 0x7FFFFFFF;
    return at;
  }

  Code WriteAll(const void* buf, size_t n, OVERLAPPED* at) {
    const auto* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
      DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, kMaxIo));
      DWORD w = 0;
      if (!WriteFile(handle_, p + done, want, &w, at)) return LastCode(FileOp::kWrite);
      if (w == 0) return kDiskWriteError;
      done += w;
    }
    return kOk;
  }
};

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::wstring WideDos(std::string_view bytes, const HighHalf* high) {
  std::u16string w = WideFromDosBytes(bytes, high);
  return std::wstring(w.begin(), w.end());
}

bool HighBytes(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
}

bool NameThere(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whether `path` or the directory it names a file in is there.
bool NameOrItsDirThere(const std::wstring& path) {
  if (NameThere(path)) return true;
  size_t cut = path.find_last_of(L"\\/");
  return cut != std::wstring::npos && cut > 0 && NameThere(path.substr(0, cut + 1));
}

// The characters the system's OEM code page, the code page of its DOS
// programs, gives the bytes 0x80-0xFF; false for code page 437 itself and
// for a code page of more than one byte a character.
bool OemHighHalf(HighHalf* high) {
  UINT cp = GetOEMCP();
  CPINFO info;
  if (cp == 437 || !GetCPInfo(cp, &info) || info.MaxCharSize != 1) return false;
  for (int b = 0x80; b <= 0xFF; ++b) {
    char byte = static_cast<char>(b);
    wchar_t w = 0;
    if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, &byte, 1, &w, 1) != 1) return false;
    (*high)[static_cast<size_t>(b - 0x80)] = static_cast<char16_t>(w);
  }
  return true;
}

bool HasDriveLetter(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') return false;
  char c = path[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsReadOnly(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Whether an open in `mode` follows a reparse point at the last name.
bool FollowsLink(OpenMode mode) {
  return mode == OpenMode::kReadLinked || mode == OpenMode::kAppend ||
         mode == OpenMode::kAppendCreate;
}

// Whether the file just opened may be used: 5 for what is no file on a disk,
// a reparse point opened as itself, or a read-only file opened to write.
Code Admit(HANDLE h, bool writable, bool follow) {
  // Only a file on a disk holds data: a pipe or a device (NUL, CON, COM1)
  // would read as empty or wait for ever.
  if (GetFileType(h) != FILE_TYPE_DISK) return kAccessDenied;
  if (!writable && follow) return kOk;
  // The basic information alone: the whole of GetFileInformationByHandle
  // costs as much as the open again.
  FILE_BASIC_INFO info;
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info)) {
    // Without the attributes a name that must be no link cannot be let in.
    return follow ? kOk : LastCode(FileOp::kOther);
  }
  if (!follow && (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return kAccessDenied;
  // Windows refuses a read-only file to a writer by itself; Wine run by root
  // does not, so the attribute is looked at too, before a create empties it.
  if (writable && IsReadOnly(info.FileAttributes)) return kAccessDenied;
  return kOk;
}

class Win32Env final : public Env {
 public:
  Win32Env(std::string workDir, std::optional<HighHalf> dosFallback)
      : workDir_(std::move(workDir)), dosFallback_(dosFallback) {
    while (!workDir_.empty() && IsSeparator(workDir_.back())) workDir_.pop_back();
  }

  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  Code Rename(const std::string& from, const std::string& to) override;
  Code Replace(const std::string& from, const std::string& to) override;
  Code Link(const std::string& from, const std::string& to) override;
  Code Delete(const std::string& path) override;
  Code SyncDirOf(const std::string& path) override;
  // Windows has drive letters of its own.
  void SetDrives(const DriveMap&) override {}
  LocalTime Now() override;
  std::vector<std::string> Environment() override;
  std::string ProgramPath() override;

  // Spellings of a name.
  Code Spellings(const std::string& path, std::vector<std::string>* names) override;
  Code Inspect(const std::string& path, EntryInfo* info) override;

 private:
  Code OpenLock(const std::wstring& native, std::unique_ptr<File>* file);

  // The path handed to the system; 3 for a path the system would cut short.
  Code Native(const std::string& path, std::wstring* native) const;

  std::string workDir_;
  // The code page a board's DOS bytes are read in when code page 437 names
  // nothing there.
  std::optional<HighHalf> dosFallback_;
};

Code Win32Env::Native(const std::string& path, std::wstring* native) const {
  // The system would end the path at a NUL and name another file.
  if (path.find('\0') != std::string::npos) return kPathNotFound;
  bool relative = !path.empty() && !IsSeparator(path[0]) && !HasDriveLetter(path);
  std::string full = path;
  if (!workDir_.empty() && (relative || path.empty())) full = workDir_ + "\\" + path;
  *native = WindowsText(full);
  // A name of a board's file that is not there as read may be DOS text
  // that forms UTF-8 by chance, or text of a DOS system of another
  // language, in that system's code page: the other readings are asked in
  // turn, and the first that names a file, or a directory to make one in,
  // is taken. A plain ASCII path costs nothing more; one with other letters
  // one look at the disk.
  if (!HighBytes(full) || NameOrItsDirThere(*native)) return kOk;
  const HighHalf* oem = dosFallback_ ? &*dosFallback_ : nullptr;
  std::wstring readings[] = {WideDos(full, nullptr), oem ? WideDos(full, oem) : L"",
                             oem ? WindowsText(full, oem) : L""};
  for (std::wstring& other : readings) {
    if (!other.empty() && other != *native && NameOrItsDirThere(other)) {
      *native = std::move(other);
      break;
    }
  }
  return kOk;
}

Code Win32Env::Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  file->reset();
  std::wstring native;
  if (Code code = Native(path, &native)) return code;
  if (mode == OpenMode::kLock) return OpenLock(native, file);
  bool writable = mode != OpenMode::kReadOnly && mode != OpenMode::kReadLinked;
  bool append = mode == OpenMode::kAppend || mode == OpenMode::kAppendCreate;
  bool follow = FollowsLink(mode);
  DWORD access = GENERIC_READ | (writable ? GENERIC_WRITE : 0) | (append ? FILE_APPEND_DATA : 0);
  // A file to create anew is opened as it is and emptied only once it is
  // known to be no link: CREATE_ALWAYS would empty whatever the name is,
  // the link itself included. OPEN_ALWAYS creates a missing file and never
  // empties one. CREATE_NEW refuses any existing name, a reparse point
  // included.
  DWORD disposition = mode == OpenMode::kCreateNew ? CREATE_NEW
                      : mode == OpenMode::kCreate || mode == OpenMode::kAppendCreate
                          ? OPEN_ALWAYS
                          : OPEN_EXISTING;
  // Shared as POSIX files are, so the program may rename a file it holds.
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // A reparse point at the name is opened itself, not what it leads to, so
  // that it can be told and refused below.
  DWORD flags = FILE_ATTRIBUTE_NORMAL | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = CreateFileW(native.c_str(), access, share, nullptr, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (mode == OpenMode::kCreateNew && GetLastError() == ERROR_FILE_EXISTS) return kAccessDenied;
    return LastCode(FileOp::kOther);
  }
  Code code = Admit(h, writable, follow);
  // SetEndOfFile cuts at the file position, which a fresh handle has at 0.
  if (code == kOk && mode == OpenMode::kCreate && !SetEndOfFile(h)) code = LastCode(FileOp::kWrite);
  if (code != kOk) {
    CloseHandle(h);
    return code;
  }
  *file = std::make_unique<Win32File>(h, writable, append);
  return kOk;
}

// The lock file, opened without leave to delete it: while a pass holds it
// its name can be neither deleted nor replaced. A link (a reparse point) in
// its place is refused, and a directory cannot be opened as a file.
Code Win32Env::OpenLock(const std::wstring& native, std::unique_ptr<File>* file) {
  HANDLE h =
      CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastCode(FileOp::kOther);
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    CloseHandle(h);
    return kAccessDenied;
  }
  *file = std::make_unique<Win32File>(h, false, false);
  return kOk;
}

Code Win32Env::Rename(const std::string& from, const std::string& to) {
  std::wstring source, target;
  if (Code code = Native(from, &source)) return code;
  if (Code code = Native(to, &target)) return code;
  // Windows renames a file to another spelling of its own name; to DOS that
  // name exists. A missing source is told first, as DOS does.
  if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) {
      return LastCode(FileOp::kOther);
    }
    return kAccessDenied;
  }
  // Without MOVEFILE_REPLACE_EXISTING an existing target fails, as on DOS;
  // without MOVEFILE_COPY_ALLOWED another volume is 17.
  if (!MoveFileExW(source.c_str(), target.c_str(), 0)) return LastCode(FileOp::kWrite);
  return kOk;
}

Code Win32Env::Replace(const std::string& from, const std::string& to) {
  std::wstring source, target;
  if (Code code = Native(from, &source)) return code;
  if (Code code = Native(to, &target)) return code;
  // Windows refuses to replace a read-only file; Wine run by root does not.
  if (IsReadOnly(GetFileAttributesW(target.c_str()))) return kAccessDenied;
  // Write-through: the call returns once the new name is on the disk.
  if (!MoveFileExW(source.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return LastCode(FileOp::kWrite);
  }
  return kOk;
}

Code Win32Env::Link(const std::string& from, const std::string& to) {
  std::wstring source, target;
  if (Code code = Native(from, &source)) return code;
  if (Code code = Native(to, &target)) return code;
  if (CreateHardLinkW(target.c_str(), source.c_str(), nullptr)) return kOk;
  DWORD err = GetLastError();
  if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return kAccessDenied;
  // FAT and many shares keep one name per file.
  if (err == ERROR_INVALID_FUNCTION || err == ERROR_NOT_SUPPORTED || err == ERROR_TOO_MANY_LINKS) {
    return kLinkUnsupported;
  }
  return CodeFromWin32Error(err, FileOp::kWrite);
}

Code Win32Env::Delete(const std::string& path) {
  std::wstring native;
  if (Code code = Native(path, &native)) return code;
  if (!DeleteFileW(native.c_str())) return LastCode(FileOp::kWrite);
  return kOk;
}

Code Win32Env::SyncDirOf(const std::string& path) {
  // Windows writes a directory's entries through with the file's metadata;
  // there is no directory to flush. The directory must still be there.
  std::wstring native;
  if (Code code = Native(path, &native)) return code;
  size_t cut = native.find_last_of(L"\\/");
  std::wstring dir;
  if (cut != std::wstring::npos) {
    dir = native.substr(0, cut + 1);
  } else if (native.size() >= 2 && native[1] == L':') {
    dir = native.substr(0, 2);
  } else {
    dir = L".";
  }
  DWORD attributes = GetFileAttributesW(dir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return kPathNotFound;
  }
  return kOk;
}

LocalTime Win32Env::Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  LocalTime now;
  now.year = st.wYear;
  now.month = st.wMonth;
  now.day = st.wDay;
  now.hour = st.wHour;
  now.minute = st.wMinute;
  now.second = st.wSecond;
  return now;
}

std::vector<std::string> Win32Env::Environment() {
  std::vector<std::string> list;
  LPWCH block = GetEnvironmentStringsW();
  if (block == nullptr) return list;
  for (const wchar_t* e = block; *e != L'\0'; e += std::char_traits<wchar_t>::length(e) + 1) {
    // "=C:=C:\PB" and the like hold the current directory of each drive;
    // they are no variables, and DOS had none.
    if (*e == L'=') continue;
    list.push_back(Utf8FromWindows(e));
  }
  FreeEnvironmentStringsW(block);
  return list;
}

std::string Win32Env::ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return "";
    if (n < path.size()) return Utf8FromWindows(std::wstring_view(path.data(), n));
    // Cut short: a longer path than the buffer.
    path.resize(path.size() * 2);
  }
}

// Spellings of a name.

Code Win32Env::Spellings(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  std::wstring native;
  if (Code code = Native(path, &native)) return code;
  // The file system does not see case: a name has one spelling at most,
  // the one its directory holds.
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(native.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_NO_MORE_FILES) {
      return kOk;
    }
    return CodeFromWin32Error(err, FileOp::kOther);
  }
  names->push_back(Utf8FromWindows(found.cFileName));
  FindClose(search);
  return kOk;
}

Code Win32Env::Inspect(const std::string& path, EntryInfo* info) {
  *info = EntryInfo{};
  std::wstring native;
  if (Code code = Native(path, &native)) return code;
  DWORD attributes = GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD err = GetLastError();
    return err == ERROR_FILE_NOT_FOUND ? kOk : CodeFromWin32Error(err, FileOp::kOther);
  }
  info->exists = true;
  info->link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // What the name leads to, opened for no access at all.
  HANDLE h = CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return kOk;
  BY_HANDLE_FILE_INFORMATION file;
  bool got = GetFileInformationByHandle(h, &file) != 0;
  bool disk = GetFileType(h) == FILE_TYPE_DISK;
  if (got && disk) (void)StampOf(h, &info->stamp);
  CloseHandle(h);
  if (!got) return kOk;
  info->directory = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info->regular = disk && !info->directory;
  info->writable = info->directory || (file.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  info->links = file.nNumberOfLinks;
  info->id = FileId{true, file.dwVolumeSerialNumber,
                    (uint64_t{file.nFileIndexHigh} << 32) | file.nFileIndexLow};
  return kOk;
}

}  // namespace

std::unique_ptr<Env> NewWin32Env(const std::string& workDir) {
  HighHalf oem;
  return std::make_unique<Win32Env>(workDir, OemHighHalf(&oem) ? std::optional(oem) : std::nullopt);
}

std::unique_ptr<Env> NewWin32Env(const std::string& workDir, const HighHalf& dosFallback) {
  return std::make_unique<Win32Env>(workDir, dosFallback);
}

}  // namespace quillet
