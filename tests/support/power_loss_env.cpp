#include "support/power_loss_env.h"

#include <utility>

#include "support/dos_names.h"
#include "support/file_wrapper.h"

namespace quillet::testing {

namespace {

// The directory part of a path (up to its last separator) and the name.
size_t NameStart(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? 0 : cut + 1;
}

Code ReadAll(Env& env, const std::string& path, std::string* bytes) {
  std::unique_ptr<File> file;
  Code code = env.Open(path, OpenMode::kReadOnly, &file);
  if (code != kOk) return code;
  char buf[64 * 1024];
  for (;;) {
    size_t got = 0;
    code = file->Read(buf, sizeof buf, &got);
    if (code != kOk || got == 0) break;
    bytes->append(buf, got);
  }
  Code closed = file->Close();
  return code != kOk ? code : closed;
}

Code WriteAll(Env& env, const std::string& path, const std::string& bytes) {
  std::unique_ptr<File> file;
  Code code = env.Open(path, OpenMode::kCreate, &file);
  if (code != kOk) return code;
  code = bytes.empty() ? kOk : file->Write(bytes.data(), bytes.size());
  Code closed = file->Close();
  return code != kOk ? code : closed;
}

// An open file whose writes are mirrored into its node.
class PowerLossFile final : public FileWrapper {
 public:
  PowerLossFile(std::unique_ptr<File> inner, PowerLossEnv& env, int node, bool append)
      : FileWrapper(std::move(inner)), env_(env), node_(node), append_(append) {}

  Code Read(void* buf, size_t n, size_t* got) override {
    Code code = inner().Read(buf, n, got);
    if (code == kOk) pos_ += *got;
    return code;
  }
  Code Write(const void* buf, size_t n) override {
    Code code = inner().Write(buf, n);
    if (code != kOk) return code;
    if (append_) pos_ = env_.node(node_).now.size();
    env_.Mirror(node_, pos_, buf, n);
    pos_ += n;
    return code;
  }
  Code Seek(uint64_t offset) override {
    Code code = inner().Seek(offset);
    if (code == kOk) pos_ = offset;
    return code;
  }
  // The model follows bytes it is handed: a copy by the system is refused,
  // so the pass writes those records through its buffers, where a power
  // loss takes back what was not synced as it would take back a copy.
  Code CopyRange(File&, uint64_t, uint64_t, uint64_t* copied) override {
    *copied = 0;
    return kCopyUnsupported;
  }
  Code Truncate(uint64_t size) override {
    Code code = inner().Truncate(size);
    if (code == kOk) env_.node(node_).now.resize(static_cast<size_t>(size));
    return code;
  }
  // The model stands for the disk: nothing needs to wait for the real one.
  Code Sync() override {
    env_.node(node_).synced = env_.node(node_).now;
    return kOk;
  }

 private:
  PowerLossEnv& env_;
  int node_;
  bool append_;
  uint64_t pos_ = 0;
};

}  // namespace

const char* LossName(Loss loss) {
  switch (loss) {
    case Loss::kDropAll:
      return "unsynced data and entries lost";
    case Loss::kDropData:
      return "unsynced data lost";
    case Loss::kDropEntries:
      return "unsynced entries lost";
    case Loss::kKeepAll:
      return "all kept";
  }
  return "?";
}

PowerLossEnv::Dir& PowerLossEnv::DirOf(const std::string& path) {
  return dirs_[Upper(path.substr(0, NameStart(path)))];
}

PowerLossEnv::Entry& PowerLossEnv::Touch(const std::string& path) {
  Dir& dir = DirOf(path);
  auto [it, fresh] = dir.entries.try_emplace(Upper(path.substr(NameStart(path))));
  Entry& entry = it->second;
  if (!fresh) return entry;
  // The spelling of first sight: the one a file that existed then has.
  entry.path = path;
  std::string bytes;
  Code code = ReadAll(*target(), path, &bytes);
  if (code == kOk) {
    nodes_.push_back({bytes, bytes});
    entry.synced = entry.now = static_cast<int>(nodes_.size() - 1);
  }
  entry.opaque = code != kOk && code != kFileNotFound && code != kPathNotFound;
  return entry;
}

void PowerLossEnv::Mirror(int id, uint64_t pos, const void* buf, size_t n) {
  std::string& now = node(id).now;
  size_t at = static_cast<size_t>(pos);
  if (now.size() < at + n) now.resize(at + n);
  now.replace(at, n, static_cast<const char*>(buf), n);
}

Code PowerLossEnv::Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  // Reading changes nothing that a power loss could take back, nor does a
  // lock file, which holds no data.
  if (mode == OpenMode::kReadOnly || mode == OpenMode::kLock)
    return target()->Open(path, mode, file);
  Entry& entry = Touch(path);
  Code code = target()->Open(path, mode, file);
  if (code != kOk) return code;
  if (mode == OpenMode::kCreate || mode == OpenMode::kCreateNew) {
    if (entry.now == kNone) {
      nodes_.push_back({});
      entry.now = static_cast<int>(nodes_.size() - 1);
    }
    node(entry.now).now.clear();
  }
  // A missing file that the open created: empty, its entry not yet synced.
  if (mode == OpenMode::kAppendCreate && entry.now == kNone && !entry.opaque) {
    nodes_.push_back({});
    entry.now = static_cast<int>(nodes_.size() - 1);
  }
  if (entry.now == kNone) return code;  // not ours to follow
  bool append = mode == OpenMode::kAppend || mode == OpenMode::kAppendCreate;
  *file = std::make_unique<PowerLossFile>(std::move(*file), *this, entry.now, append);
  return code;
}

Code PowerLossEnv::Rename(const std::string& from, const std::string& to) {
  Touch(from);
  Touch(to);
  Code code = target()->Rename(from, to);
  if (code != kOk) return code;
  Entry& source = Touch(from);
  Entry& dest = Touch(to);
  dest.now = source.now;
  source.now = kNone;
  return code;
}

Code PowerLossEnv::Replace(const std::string& from, const std::string& to) {
  Touch(from);
  Touch(to);
  Code code = target()->Replace(from, to);
  if (code != kOk) return code;
  Entry& source = Touch(from);
  Entry& dest = Touch(to);
  if (&source == &dest) return code;
  dest.now = source.now;
  source.now = kNone;
  return code;
}

Code PowerLossEnv::Link(const std::string& from, const std::string& to) {
  Touch(from);
  Touch(to);
  Code code = target()->Link(from, to);
  if (code != kOk) return code;
  Touch(to).now = Touch(from).now;
  return code;
}

Code PowerLossEnv::Delete(const std::string& path) {
  Entry& entry = Touch(path);
  Code code = target()->Delete(path);
  if (code == kOk) entry.now = kNone;
  return code;
}

Code PowerLossEnv::SyncDirOf(const std::string& path) {
  for (auto& [name, entry] : DirOf(path).entries) entry.synced = entry.now;
  return kOk;
}

Code PowerLossEnv::LosePower(Loss loss) {
  bool keepEntries = loss == Loss::kDropData || loss == Loss::kKeepAll;
  bool keepData = loss == Loss::kDropEntries || loss == Loss::kKeepAll;
  Code first = kOk;
  for (auto& [dirName, dir] : dirs_) {
    for (auto& [name, entry] : dir.entries) {
      if (entry.opaque) continue;
      int id = keepEntries ? entry.now : entry.synced;
      Code code = kOk;
      if (id == kNone) {
        code = target()->Delete(entry.path);
        if (code == kFileNotFound) code = kOk;
      } else {
        Node& n = node(id);
        if (!keepData) n.now = n.synced;
        n.synced = n.now;
        // A file that already holds what the loss leaves keeps its identity
        // and times, as on a disk. Any other is made anew beside it and put
        // over it, never written in place: the file under the name now may
        // have other names (a hard link) that keep what they hold, and the
        // file made is never one whose number the file it replaces had.
        std::string there;
        Code read = ReadAll(*target(), entry.path, &there);
        if (read == kFileNotFound || read == kPathNotFound) {
          code = WriteAll(*target(), entry.path, n.now);
        } else if (read != kOk || there != n.now) {
          std::string made = entry.path + ".LOST";
          code = WriteAll(*target(), made, n.now);
          if (code == kOk) code = target()->Replace(made, entry.path);
        }
      }
      if (first == kOk) first = code;
      entry.synced = entry.now = id;
    }
  }
  return first;
}

}  // namespace quillet::testing
