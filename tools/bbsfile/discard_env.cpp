/*
 * Keeps a whole file system in memory as a map from path to a shared blob that holds a length and
 * a number. Open hands out a file object that shares the blob but has its own position, so a size
 * changed through one handle shows in the others. Rename, Replace, Link and Delete touch only the
 * map, and a handle opened earlier goes on working with its blob.
 */
#include "discard_env.h"

#include <algorithm>
#include <cstring>

namespace quillet::bbsfile {

namespace {

class DiscardFile final : public File {
 public:
  DiscardFile(std::shared_ptr<DiscardEnv::Blob> blob, bool append)
      : blob_(std::move(blob)), append_(append) {}
  Code Read(void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (closed_) return kFileNotOpen;
    // A position past the end, as Seek or Truncate can leave it, must give 0 here, since the
    // unsigned subtraction would wrap. With size 10 and position 4, a read of 100 gets 6.
    uint64_t left = pos_ < blob_->size ? blob_->size - pos_ : 0;
    *got = static_cast<size_t>(std::min<uint64_t>(n, left));
    std::memset(buf, 0, *got);
    pos_ += *got;
    return kOk;
  }
  Code Write(const void*, size_t n) override {
    if (closed_) return kFileNotOpen;
    // Taken afresh at each write, so an append lands behind what another handle has added since.
    if (append_) pos_ = blob_->size;
    pos_ += n;
    // A write inside the file keeps its length; at position 50 of a 10-byte file, 5 bytes make it
    // 55.
    blob_->size = std::max(blob_->size, pos_);
    return kOk;
  }
  Code Seek(uint64_t offset) override {
    if (closed_) return kFileNotOpen;
    pos_ = offset;
    return kOk;
  }
  Code Size(uint64_t* size) override {
    *size = blob_->size;
    return closed_ ? kFileNotOpen : kOk;
  }
  Code Truncate(uint64_t size) override {
    if (closed_) return kFileNotOpen;
    blob_->size = size;
    return kOk;
  }
  Code Sync() override { return closed_ ? kFileNotOpen : kOk; }
  Code Close() override {
    if (closed_) return kFileNotOpen;
    closed_ = true;
    return kOk;
  }
  Code Lock() override { return closed_ ? kFileNotOpen : kOk; }
  Code GetAccess(FileAccess* access) override {
    *access = FileAccess{};
    return closed_ ? kFileNotOpen : kOk;
  }
  Code SetAccess(const FileAccess&, bool* ownerKept) override {
    *ownerKept = true;
    return closed_ ? kFileNotOpen : kOk;
  }
  // Counted as copied: the bytes would go nowhere anyway.
  Code CopyRange(File&, uint64_t, uint64_t n, uint64_t* copied) override {
    *copied = 0;
    if (closed_) return kFileNotOpen;
    // Write never looks at its pointer, so null will do, and the append rule and the new length
    // are handled there.
    Code c = Write(nullptr, static_cast<size_t>(n));
    if (c == kOk) *copied = n;
    return c;
  }
  Code Identity(FileId* id) override {
    *id = FileId{true, 0, blob_->index};
    return closed_ ? kFileNotOpen : kOk;
  }
  Code Stamp(FileStamp* stamp) override {
    *stamp = FileStamp{};
    stamp->id = FileId{true, 0, blob_->index};
    stamp->size = blob_->size;
    return closed_ ? kFileNotOpen : kOk;
  }

 private:
  std::shared_ptr<DiscardEnv::Blob> blob_;
  bool append_;
  uint64_t pos_ = 0;
  bool closed_ = false;
};

}  // namespace

Code DiscardEnv::Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  file->reset();
  auto it = names_.find(path);
  const bool creates = mode == OpenMode::kCreate || mode == OpenMode::kCreateNew ||
                       mode == OpenMode::kAppendCreate || mode == OpenMode::kLock;
  if (it == names_.end()) {
    if (!creates) return kFileNotFound;
    // Numbers start at 1 and are not reused after a delete, so two blobs never share an identity.
    it = names_.emplace(path, std::make_shared<Blob>(Blob{0, ++made_})).first;
  } else if (mode == OpenMode::kCreateNew) {
    return kAccessDenied;
  } else if (mode == OpenMode::kCreate) {
    // The blob stays the same, so its identity holds and handles already open see the length drop
    // to 0.
    it->second->size = 0;
  }
  const bool append = mode == OpenMode::kAppend || mode == OpenMode::kAppendCreate;
  *file = std::make_unique<DiscardFile>(it->second, append);
  return kOk;
}

Code DiscardEnv::Rename(const std::string& from, const std::string& to) {
  auto it = names_.find(from);
  if (it == names_.end()) return kFileNotFound;
  if (names_.count(to)) return kAccessDenied;
  names_[to] = it->second;
  names_.erase(from);
  return kOk;
}

Code DiscardEnv::Replace(const std::string& from, const std::string& to) {
  auto it = names_.find(from);
  if (it == names_.end()) return kFileNotFound;
  // Held here because the erase ends the iterator. Erasing before storing also lets a file replace
  // itself without losing its name.
  auto blob = it->second;
  names_.erase(it);
  names_[to] = blob;
  return kOk;
}

Code DiscardEnv::Link(const std::string& from, const std::string& to) {
  auto it = names_.find(from);
  if (it == names_.end()) return kFileNotFound;
  if (names_.count(to)) return kAccessDenied;
  // Both names now share one blob, hence one length and one identity.
  names_[to] = it->second;
  return kOk;
}

Code DiscardEnv::Delete(const std::string& path) {
  return names_.erase(path) ? kOk : kFileNotFound;
}

Code DiscardEnv::Spellings(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  if (names_.count(path)) names->push_back(path);
  return kOk;
}

Code DiscardEnv::Inspect(const std::string& path, EntryInfo* info) {
  *info = EntryInfo{};
  auto it = names_.find(path);
  // An absent name is no error: the caller gets kOk and the default info.
  if (it == names_.end()) return kOk;
  info->exists = info->regular = info->writable = true;
  info->links = 1;
  info->id = FileId{true, 0, it->second->index};
  info->stamp.id = info->id;
  info->stamp.size = it->second->size;
  return kOk;
}

}  // namespace quillet::bbsfile
