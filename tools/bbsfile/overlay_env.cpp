#include "overlay_env.h"

#include <cstdio>
#include <vector>

#include "check.h"
#include "platform/failure.h"

namespace quillet::bbsfile {

namespace {

constexpr size_t kCopyPiece = 1 << 20;

// The overlay's key of a DOS path: upper case, one kind of separator.
std::string Key(const std::string& path) {
  std::string key = path;
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
  }
  return key;
}

std::string LastComponent(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Modes whose writes go to the end of the file, and modes that create a
// missing file.
bool Appends(OpenMode mode) {
  return mode == OpenMode::kAppend || mode == OpenMode::kAppendCreate;
}
bool Creates(OpenMode mode) {
  return mode == OpenMode::kCreate || mode == OpenMode::kCreateNew ||
         mode == OpenMode::kAppendCreate;
}

// Whether the board would let a writer open its file: asked by opening it
// for writing and closing it at once, which changes nothing on the board.
// An appending writer follows a link at the name, as the log's does.
Code BoardWritable(Env& board, const std::string& path, bool append = false) {
  std::unique_ptr<File> probe;
  Code code = board.Open(path, append ? OpenMode::kAppend : OpenMode::kReadWrite, &probe);
  if (code == kOk) (void)probe->Close();
  return code;
}

// An open file of the overlay. It reads the board's file until something
// writes to it; the first write copies the file to the scratch directory
// and carries on there. Append mode is done here, since the scratch file is
// opened for reading and writing.
class OverlayFile final : public File {
 public:
  OverlayFile(OverlayEnv& env, std::shared_ptr<OverlayEnv::Node> node, std::unique_ptr<File> file,
              bool writable, bool append)
      : env_(env),
        node_(std::move(node)),
        file_(std::move(file)),
        onScratch_(node_->OnScratch()),
        writable_(writable),
        append_(append) {}

  Code Read(void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (Code c = Follow()) return c;
    Code code = file_->Read(buf, n, got);
    pos_ += *got;
    return code;
  }
  Code Write(const void* buf, size_t n) override {
    if (!writable_) return file_->Write(buf, n);  // refused as the board's own handle would be
    if (Code c = Materialize()) return c;
    if (append_) {
      uint64_t size = 0;
      if (Code c = file_->Size(&size)) return c;
      if (Code c = file_->Seek(size)) return c;
      pos_ = size;
    }
    Code code = Noted(file_->Write(buf, n), "cannot write");
    if (code == kOk) pos_ += n;
    return code;
  }
  Code Seek(uint64_t offset) override {
    if (Code c = Follow()) return c;
    Code code = file_->Seek(offset);
    if (code == kOk) pos_ = offset;
    return code;
  }
  Code Size(uint64_t* size) override {
    if (Code c = Follow()) return c;
    return file_->Size(size);
  }
  Code Truncate(uint64_t size) override {
    if (!writable_) return file_->Truncate(size);
    if (Code c = Materialize()) return c;
    return Noted(file_->Truncate(size), "cannot cut");
  }
  // Nothing of the board is to be synced, and the scratch files are thrown
  // away: a sync would only cost the time of writing them to the disk.
  // The system's copy would need the board's own handle on both ends; the
  // pass then copies through its buffers, into the scratch file.
  Code CopyRange(File&, uint64_t, uint64_t, uint64_t* copied) override {
    *copied = 0;
    return closed_ ? kFileNotOpen : kCopyUnsupported;
  }
  Code Sync() override { return closed_ ? kFileNotOpen : kOk; }
  Code Close() override {
    closed_ = true;
    return file_->Close();
  }
  // A lock here would stop a real pass that starts meanwhile: the preview
  // takes none, and nobody else can see its files anyway. Asked to, the
  // overlay looks whether the board's lock is free (check: a pass running
  // now would stop the one it foresees).
  Code Lock() override {
    if (closed_) return kFileNotOpen;
    if (!env_.ProbesLocks() || onScratch_ || node_->OnScratch()) return kOk;
    return env_.ProbeLock(node_->basePath);
  }
  Code GetAccess(FileAccess* access) override {
    if (Code c = Follow()) return c;
    return file_->GetAccess(access);
  }
  Code Identity(FileId* id) override {
    if (Code c = Follow()) return c;
    return file_->Identity(id);
  }
  Code Stamp(FileStamp* stamp) override {
    if (Code c = Follow()) return c;
    return file_->Stamp(stamp);
  }
  Code SetAccess(const FileAccess& access, bool* ownerKept) override {
    if (Code c = Materialize()) return c;
    return file_->SetAccess(access, ownerKept);
  }

 private:
  Code Noted(Code code, const char* what) {
    if (code != kOk) env_.NoteScratchFailure(code, what);
    return code;
  }

  // Another handle of the same file copied it: this one reads the copy too.
  Code Follow() {
    if (closed_ || onScratch_ || !node_->OnScratch()) return kOk;
    std::unique_ptr<File> copy;
    OpenMode mode = writable_ ? OpenMode::kReadWrite : OpenMode::kReadOnly;
    if (Code c = env_.scratch().Open(node_->scratchName, mode, &copy)) return c;
    if (Code c = copy->Seek(pos_)) return c;
    (void)file_->Close();
    file_ = std::move(copy);
    onScratch_ = true;
    return kOk;
  }

  // Copies the board's file to a scratch file at the first change.
  Code Materialize() {
    if (closed_) return kFileNotOpen;
    if (Code c = Follow()) return c;
    if (onScratch_) return kOk;
    std::string name;
    std::unique_ptr<File> copy;
    if (Code c = env_.NewScratchFile(&name, &copy)) return c;
    if (Code c = file_->Seek(0)) return c;
    std::vector<uint8_t> piece(kCopyPiece);
    for (;;) {
      size_t got = 0;
      if (Code c = file_->Read(piece.data(), piece.size(), &got)) return c;
      if (got == 0) break;
      if (Code c = Noted(copy->Write(piece.data(), got), "cannot copy to")) {
        (void)copy->Close();
        (void)env_.scratch().Delete(name);
        return c;
      }
    }
    FileAccess access;
    bool ownerKept = true;
    if (file_->GetAccess(&access) == kOk) (void)copy->SetAccess(access, &ownerKept);
    if (Code c = copy->Seek(pos_)) return c;
    (void)file_->Close();
    file_ = std::move(copy);
    node_->scratchName = name;
    node_->basePath.clear();
    onScratch_ = true;
    return kOk;
  }

  OverlayEnv& env_;
  std::shared_ptr<OverlayEnv::Node> node_;
  std::unique_ptr<File> file_;
  bool onScratch_;
  bool writable_;
  bool append_;
  bool closed_ = false;
  uint64_t pos_ = 0;
};

// What a name the board does not have gives: 3 when its directory is
// missing too, else 2. The directory's sync is the file layer's one look at
// a directory; it changes nothing.
Code Missing(Env& board, const std::string& path) {
  Code code = board.SyncDirOf(path);
  return code == kOk ? kFileNotFound : code;
}

}  // namespace

OverlayEnv::Node::~Node() {
  if (OnScratch()) (void)scratchEnv.Delete(scratchName);
}

void OverlayEnv::SetDate(uint16_t year, uint16_t month, uint16_t day) {
  dateSet_ = true;
  year_ = year;
  month_ = month;
  day_ = day;
}

LocalTime OverlayEnv::Now() {
  LocalTime now = target()->Now();
  if (dateSet_) {
    now.year = year_;
    now.month = month_;
    now.day = day_;
  }
  return now;
}

void OverlayEnv::NoteScratchFailure(Code code, const std::string& what) {
  if (scratchFailure_ != kOk || code == kOk) return;
  scratchFailure_ = code;
  scratchFailureWhat_ = what;
}

Code OverlayEnv::NewScratchFile(std::string* name, std::unique_ptr<File>* file) {
  // Built in a buffer: GCC 12 warns falsely (-Wrestrict) about a literal
  // put into a string through a pointer.
  char text[32];
  std::snprintf(text, sizeof text, "F%llu.TMP", static_cast<unsigned long long>(++scratchCount_));
  name->assign(text);
  Code code = scratch_->Open(*name, OpenMode::kCreate, file);
  if (code != kOk) NoteScratchFailure(code, "cannot create");
  return code;
}

Code OverlayEnv::Find(const std::string& path, std::shared_ptr<Node>* node, std::string* spelling) {
  auto it = names_.find(Key(path));
  if (it != names_.end()) {
    if (!it->second.node) return kFileNotFound;
    *node = it->second.node;
    *spelling = it->second.spelling;
    return kOk;
  }
  std::vector<std::string> names;
  if (Code c = target()->Spellings(path, &names)) return c;
  if (names.empty()) return Missing(*target(), path);
  *node = std::make_shared<Node>(*scratch_, path, "");
  *spelling = names.front();
  return kOk;
}

Code OverlayEnv::ProbeLock(const std::string& boardPath) {
  // Opened to read alone: the lock mode would make the file again where the
  // board deleted it since it was looked at, and nothing here may make a
  // name on the board. A pass's lock shows on this handle all the same.
  std::unique_ptr<File> probe;
  if (Code c = target()->Open(boardPath, OpenMode::kReadOnly, &probe)) return c;
  Code code = probe->Lock();
  (void)probe->Close();
  return code;
}

Code OverlayEnv::Wrap(const std::shared_ptr<Node>& node, OpenMode mode,
                      std::unique_ptr<File>* file) {
  std::unique_ptr<File> opened;
  if (mode == OpenMode::kLock) mode = OpenMode::kReadOnly;
  bool writable = mode != OpenMode::kReadOnly && mode != OpenMode::kReadLinked;
  if (node->OnScratch()) {
    // The scratch file answers as the board's would: a read-only one is
    // refused to a writer.
    OpenMode scratchMode = Appends(mode) ? OpenMode::kReadWrite : mode;
    if (Code c = scratch_->Open(node->scratchName, scratchMode, &opened)) return c;
  } else {
    if (writable) {
      if (Code c = BoardWritable(*target(), node->basePath, Appends(mode))) return c;
    }
    OpenMode boardMode = mode == OpenMode::kReadLinked || Appends(mode) ? OpenMode::kReadLinked
                                                                        : OpenMode::kReadOnly;
    if (Code c = target()->Open(node->basePath, boardMode, &opened)) return c;
  }
  *file = std::make_unique<OverlayFile>(*this, node, std::move(opened), writable, Appends(mode));
  return kOk;
}

Code OverlayEnv::CreateOnScratch(const std::string& key, const std::string& spelling,
                                 std::unique_ptr<File>* file, bool append) {
  std::string name;
  std::unique_ptr<File> created;
  if (Code c = NewScratchFile(&name, &created)) return c;
  auto node = std::make_shared<Node>(*scratch_, "", name);
  names_[key] = Entry{node, spelling, false};
  *file = std::make_unique<OverlayFile>(*this, node, std::move(created), true, append);
  return kOk;
}

Code OverlayEnv::Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  file->reset();
  if (mode == OpenMode::kLock) {
    // As the board's layer opens a lock file: never a link or a directory,
    // made where it is missing (here on the scratch directory).
    EntryInfo e;
    if (Code c = Inspect(path, &e)) return c;
    if (e.exists && (e.link || !e.regular)) return kAccessDenied;
    Code c = Open(path, OpenMode::kReadOnly, file);
    if (c != kFileNotFound) return c;
    return Open(path, OpenMode::kCreate, file);
  }
  std::string key = Key(path);
  auto it = names_.find(key);
  if (it != names_.end()) {
    Entry& e = it->second;
    if (mode == OpenMode::kCreateNew && e.node) return kAccessDenied;
    if (!e.node) {
      if (!Creates(mode)) return kFileNotFound;
      // Its directory is there.
      if (Code c = MayCreate(path)) return c;
      return CreateOnScratch(key, LastComponent(path), file, Appends(mode));
    }
    if (mode == OpenMode::kCreate && !e.node->OnScratch()) {
      if (Code c = BoardWritable(*target(), e.node->basePath)) return c;
      return CreateOnScratch(key, e.spelling, file, false);
    }
    return Wrap(e.node, mode, file);
  }

  std::vector<std::string> names;
  if (Code c = target()->Spellings(path, &names)) return c;
  if (names.empty()) {
    Code missing = Missing(*target(), path);
    if (!Creates(mode) || missing != kFileNotFound) return missing;
    if (Code c = MayCreate(path)) return c;
    return CreateOnScratch(key, LastComponent(path), file, Appends(mode));
  }
  if (mode == OpenMode::kCreateNew) return kAccessDenied;
  if (mode == OpenMode::kCreate) {
    // The board's file keeps its spelling, as a create over it would.
    if (Code c = BoardWritable(*target(), path)) return c;
    return CreateOnScratch(key, names.front(), file, false);
  }
  auto node = std::make_shared<Node>(*scratch_, path, "");
  if (Code c = Wrap(node, mode, file)) return c;
  names_[key] = Entry{node, names.front(), true};
  return kOk;
}

void OverlayEnv::SetDrives(const DriveMap& drives) {
  drives_ = drives;
  target()->SetDrives(drives);
}

Code OverlayEnv::MayCreate(const std::string& path) {
  // Resolved as the board's layer resolves it, then asked of the system
  // with the rights the process has, which are those the pass would have.
  Resolved at = ResolveDos(workDir_, drives_, path, true);
  if (at.code != kOk) return at.code;
  int refused = WriteRefusal(at.native, true);
  return refused == 0 ? kOk : CodeFromErrno(refused, FileOp::kOther);
}

// A name the overlay may give a file without replacing one: 5 where a file
// of that name is, as DOS refuses an existing target.
Code OverlayEnv::FreeName(const std::string& to) {
  auto it = names_.find(Key(to));
  if (it != names_.end()) return it->second.node ? kAccessDenied : kOk;
  std::vector<std::string> names;
  if (Code c = target()->Spellings(to, &names)) return c;
  if (!names.empty()) return kAccessDenied;
  Code c = Missing(*target(), to);
  return c == kFileNotFound ? kOk : c;
}

Code OverlayEnv::Rename(const std::string& from, const std::string& to) {
  std::shared_ptr<Node> node;
  std::string spelling;
  if (Code c = Find(from, &node, &spelling)) return c;
  if (Code c = FreeName(to)) return c;
  names_[Key(from)] = Entry{};
  names_[Key(to)] = Entry{node, LastComponent(to), false};
  return kOk;
}

Code OverlayEnv::Replace(const std::string& from, const std::string& to) {
  std::shared_ptr<Node> node;
  std::string spelling;
  if (Code c = Find(from, &node, &spelling)) return c;
  std::string toKey = Key(to);
  if (toKey == Key(from)) return kOk;
  // An existing target keeps its spelling, as the system's replace keeps it.
  std::string toSpelling = LastComponent(to);
  std::string boardTarget;  // the board's file the replace would take away
  auto it = names_.find(toKey);
  if (it != names_.end()) {
    if (it->second.node) toSpelling = it->second.spelling;
    if (it->second.node && !it->second.node->OnScratch()) boardTarget = it->second.node->basePath;
  } else {
    std::vector<std::string> names;
    if (Code c = target()->Spellings(to, &names)) return c;
    if (!names.empty()) {
      toSpelling = names.front();
      boardTarget = to;
    } else if (Code c = Missing(*target(), to); c != kFileNotFound) {
      return c;
    }
  }
#ifdef _WIN32
  // Windows refuses to replace a read-only file, or one another program
  // holds open, as it refuses a writer.
  if (!boardTarget.empty()) {
    if (Code c = BoardWritable(*target(), boardTarget)) return c;
  }
#else
  (void)boardTarget;
#endif
  names_[Key(from)] = Entry{};
  names_[toKey] = Entry{node, toSpelling, false};
  return kOk;
}

// A second name of a file is one more entry for its node; the board's file
// itself is not touched.
Code OverlayEnv::Link(const std::string& from, const std::string& to) {
  std::shared_ptr<Node> node;
  std::string spelling;
  if (Code c = Find(from, &node, &spelling)) return c;
  if (Code c = FreeName(to)) return c;
  names_[Key(to)] = Entry{node, LastComponent(to), false};
  return kOk;
}

Code OverlayEnv::Delete(const std::string& path) {
  std::shared_ptr<Node> node;
  std::string spelling;
  if (Code c = Find(path, &node, &spelling)) return c;
#ifdef _WIN32
  // Windows refuses to delete a read-only file, as DOS did.
  if (!node->OnScratch()) {
    if (Code c = BoardWritable(*target(), node->basePath)) return c;
  }
#endif
  names_[Key(path)] = Entry{};
  return kOk;
}

Code OverlayEnv::Spellings(const std::string& path, std::vector<std::string>* names) {
  // The directory must be there, as on the board.
  if (Code c = target()->Spellings(path, names)) return c;
  auto it = names_.find(Key(path));
  if (it == names_.end() || it->second.boardSpellings) return kOk;
  names->clear();
  if (it->second.node) names->push_back(it->second.spelling);
  return kOk;
}

// A name the pass renamed, deleted or created is looked at where the
// overlay keeps it.
Code OverlayEnv::Inspect(const std::string& path, EntryInfo* info) {
  *info = EntryInfo{};
  auto it = names_.find(Key(path));
  if (it == names_.end()) return target()->Inspect(path, info);
  const Entry& e = it->second;
  if (!e.node) return kOk;
  if (e.node->OnScratch()) return scratch_->Inspect(e.node->scratchName, info);
  return target()->Inspect(e.node->basePath, info);
}

}  // namespace quillet::bbsfile
