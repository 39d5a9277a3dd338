/*
 * Passes file operations on to another Env and makes chosen ones fail, stop halfway or end the
 * process. Open wraps each opened file in a FaultFile that reports back to the FaultEnv, so
 * operations on paths and on open files share one sequence of numbers. A counted operation goes
 * through Enter, which numbers it and decides whether it fails, then the real call, then Leave,
 * which runs afterOp on success. Writes and copies spell out these steps themselves, because they
 * can go through in part.
 */
#include "support/fault_env.h"

#include <cstdlib>
#include <utility>

#include "support/file_wrapper.h"

namespace quillet::testing {

namespace {

// Holds the env by reference, so the env must outlive the file. path_ stays the path given to
// Open, also after a rename, and failPath is matched against it.
class FaultFile final : public FileWrapper {
 public:
  FaultFile(std::unique_ptr<File> inner, FaultEnv& env, std::string path)
      : FileWrapper(std::move(inner)), env_(env), path_(std::move(path)) {}

  Code Read(void* buf, size_t n, size_t* got) override {
    return Run(Op::kRead, [&] { return inner().Read(buf, n, got); });
  }
  Code Write(const void* buf, size_t n) override {
    Code code = env_.Enter(Op::kWrite, path_);
    // Enter returned kOk with the kill still due, so that half the bytes can reach the file first;
    // Kill does not return.
    if (env_.killing()) {
      if (n > 1) (void)inner().Write(buf, n / 2);
      env_.Kill();
    }
    if (code != kOk) {
      // A torn write: the kill came while the bytes were on their way.
      if (env_.crashed() && env_.tearWrites && n > 1 && !torn_ && !env_.full()) {
        // At most one write or copy per open file is torn; those after it fail with nothing
        // stored.
        torn_ = true;
        (void)inner().Write(buf, n / 2);
      }
      return code;
    }
    // Enter has already counted this write, so full() holds for the very write numbered fullFrom.
    // A refused write skips Leave, and afterOp does not run.
    if (env_.full()) {
      size_t part = 0;
      code = env_.RefuseFull(n, &part);
      if (part > 0) (void)inner().Write(buf, part);
      return code;
    }
    code = inner().Write(buf, n);
    env_.Leave(Op::kWrite, code);
    return code;
  }
  Code Seek(uint64_t offset) override {
    return Run(Op::kOther, [&] { return inner().Seek(offset); });
  }
  Code Size(uint64_t* size) override {
    return Run(Op::kOther, [&] { return inner().Size(size); });
  }
  Code Truncate(uint64_t size) override {
    return Run(Op::kOther, [&] {
      // Cutting frees room; only a file made longer needs it.
      uint64_t now = 0;
      if (env_.full() && inner().Size(&now) == kOk && size > now) {
        size_t part = 0;
        return env_.RefuseFull(0, &part);
      }
      return inner().Truncate(size);
    });
  }
  Code Sync() override {
    return Run(Op::kSync, [&] { return inner().Sync(); });
  }
  Code Close() override {
    // The descriptor is released either way; only the result can fail.
    Code code = env_.Enter(Op::kClose, path_);
    Code closed = inner().Close();
    if (code != kOk) return code;
    env_.Leave(Op::kClose, closed);
    return closed;
  }
  Code Lock() override {
    return Run(Op::kOther, [&] { return inner().Lock(); });
  }
  Code GetAccess(FileAccess* access) override {
    return Run(Op::kOther, [&] { return inner().GetAccess(access); });
  }
  Code SetAccess(const FileAccess& access, bool* ownerKept) override {
    return Run(Op::kOther, [&] { return inner().SetAccess(access, ownerKept); });
  }
  Code CopyRange(File& from, uint64_t offset, uint64_t n, uint64_t* copied) override {
    *copied = 0;
    // The file copied from is one of this env's too: its own file is the
    // one the system can copy from.
    File& source = Source(from);
    // One operation is counted for the whole copy: source is the inner file, so reading it adds no
    // kRead.
    Code code = env_.Enter(Op::kCopy, path_);
    if (env_.killing()) {
      if (n > 1) (void)inner().CopyRange(source, offset, n / 2, copied);
      env_.Kill();
    }
    if (code != kOk) {
      if (env_.crashed() && env_.tearWrites && n > 1 && !torn_ && !env_.full()) {
        torn_ = true;
        uint64_t half = 0;
        (void)inner().CopyRange(source, offset, n / 2, &half);
      }
      return code;
    }
    if (env_.full()) {
      size_t part = 0;
      code = env_.RefuseFull(static_cast<size_t>(n), &part);
      if (part > 0) (void)inner().CopyRange(source, offset, part, copied);
      return code;
    }
    code = inner().CopyRange(source, offset, n, copied);
    env_.Leave(Op::kCopy, code);
    return code;
  }

 private:
  template <typename F>
  Code Run(Op op, F&& f) {
    return env_.Run(op, path_, std::forward<F>(f));
  }

  FaultEnv& env_;
  std::string path_;
  bool torn_ = false;
};

}  // namespace

const char* OpName(Op op) {
  switch (op) {
    case Op::kOpen:
      return "open";
    case Op::kCreate:
      return "create";
    case Op::kRead:
      return "read";
    case Op::kWrite:
      return "write";
    case Op::kClose:
      return "close";
    case Op::kRename:
      return "rename";
    case Op::kDelete:
      return "delete";
    case Op::kSync:
      return "sync";
    case Op::kCopy:
      return "copy";
    case Op::kOther:
      return "other";
    case Op::kLink:
      return "link";
  }
  return "?";
}

Code FaultEnv::Enter(Op op, const std::string& path) {
  // Operations after the crash are refused before the counters move, so total() stays at the crash
  // point.
  if (crashed_) return kCrashed;
  ++total_;
  ++counts_[static_cast<size_t>(op)];
  if (record) seen.push_back({op, path});
  if (afterOp) lastPath_ = path;
  if (killAt != 0 && total_ == killAt) {
    // A full disk takes no half of a write either.
    if ((op != Op::kWrite && op != Op::kCopy) || !tearWrites || full()) Kill();
    // Only a write or copy to be torn gets here; its caller must store the half and then call
    // Kill.
    killing_ = true;
    return kOk;
  }
  if (crashAt != 0 && total_ >= crashAt) {
    crashed_ = true;
    return kCrashed;
  }
  if (op == Op::kWrite && writeFault) {
    if (Code code = writeFault(count(Op::kWrite)); code != kOk) return code;
  }
  if (op == Op::kClose && closeCode != kOk) return closeCode;
  for (Failure& f : alsoFail) {
    // seen stops at the value of at, so an entry fires once, and one with at 0 never does. The
    // entry that fires returns at once: entries after it and matching_ do not count that
    // operation.
    if (f.op != op || f.seen >= f.at) continue;
    if (!f.path.empty() && path.find(f.path) == std::string::npos) continue;
    if (++f.seen == f.at) return f.code;
  }
  // failed_ is shared with failAt, so only one of the two failures happens: with failAtAny 3 and
  // failAt 1, a matching failOp as operation 1 fails, and operation 3 is let through here.
  if (!failed_ && failAtAny != 0 && total_ == failAtAny) {
    failed_ = true;
    return TypicalCode(op);
  }
  if (failed_ || op != failOp) return kOk;
  if (!failPath.empty() && path.find(failPath) == std::string::npos) return kOk;
  // With failAt 0 this is never equal and matching_ goes on counting; once failed_ is set it
  // stands still.
  if (++matching_ == failAt) {
    failed_ = true;
    return failCode;
  }
  return kOk;
}

Code FaultEnv::TypicalCode(Op op) {
  switch (op) {
    case Op::kOpen:
    case Op::kCreate:
    case Op::kDelete:
      return kAccessDenied;
    case Op::kRead:
    case Op::kOther:
      return kDiskReadError;
    case Op::kRename:
      return kNotSameDevice;
    case Op::kWrite:
    case Op::kCopy:
    case Op::kClose:
    case Op::kSync:
    case Op::kLink:
      return kDiskWriteError;
  }
  return kDiskWriteError;
}

// total_ is the number of the operation under way. With fullFrom 5, a write of 100 bytes as
// operation 5 gets 50 in *part; as operation 6 it gets 0. firstRefused_ keeps the first number
// refused.
Code FaultEnv::RefuseFull(size_t n, size_t* part) {
  *part = total_ == fullFrom ? n / 2 : 0;
  if (firstRefused_ == 0) firstRefused_ = total_;
  return kDiskWriteError;
}

void FaultEnv::Kill() const {
  std::_Exit(killStatus);
}

Code FaultEnv::Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  Op op = mode == OpenMode::kCreate || mode == OpenMode::kCreateNew ? Op::kCreate : Op::kOpen;
  return Run(op, path, [&] {
    Code code = target()->Open(path, mode, file);
    if (code == kOk) *file = std::make_unique<FaultFile>(std::move(*file), *this, path);
    return code;
  });
}

Code FaultEnv::Rename(const std::string& from, const std::string& to) {
  return Run(Op::kRename, from, [&] { return target()->Rename(from, to); });
}

Code FaultEnv::Replace(const std::string& from, const std::string& to) {
  return Run(Op::kRename, from, [&] { return target()->Replace(from, to); });
}

Code FaultEnv::Link(const std::string& from, const std::string& to) {
  return Run(Op::kLink, from, [&] { return target()->Link(from, to); });
}

Code FaultEnv::Delete(const std::string& path) {
  return Run(Op::kDelete, path, [&] { return target()->Delete(path); });
}

Code FaultEnv::SyncDirOf(const std::string& path) {
  return Run(Op::kSync, path, [&] { return target()->SyncDirOf(path); });
}

}  // namespace quillet::testing
