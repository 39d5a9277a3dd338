#ifndef QUILLET_TESTS_SUPPORT_FAULT_ENV_H_
#define QUILLET_TESTS_SUPPORT_FAULT_ENV_H_

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

namespace quillet::testing {

// The kinds of operation a test can make fail. Opening for appending counts
// as an open, also when it creates the file; a copy of a range between two files is counted on the
// file it writes to; Seek, Size and Truncate count only in the sequence of all operations.
enum class Op {
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kClose,
  kRename,
  kDelete,
  kSync,
  kCopy,
  kOther,
  kLink
};
inline constexpr size_t kOpKinds = 11;
const char* OpName(Op op);

// Wraps another Env and counts every operation that reaches the files, by
// kind and in one sequence. It can
// - fail the Nth operation of one kind, once, with a chosen code;
// - fail writes chosen by their number, or every close;
// - stop the world at the Nth operation of the sequence, as a kill would:
//   that operation and every later one does nothing and fails (a write may be
//   torn: half its bytes reach the file), so the files stay as the operating
//   system had them at that moment;
// - fill the disk at the Nth operation of the sequence: from there on every
//   operation that needs a free byte fails with 101.
// It counts the reads of the clock too.
class FaultEnv final : public EnvWrapper {
 public:
  explicit FaultEnv(Env* target) : EnvWrapper(target) {}

  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  Code Rename(const std::string& from, const std::string& to) override;
  // Counted as a rename.
  Code Replace(const std::string& from, const std::string& to) override;
  Code Link(const std::string& from, const std::string& to) override;
  Code Delete(const std::string& path) override;
  Code SyncDirOf(const std::string& path) override;
  LocalTime Now() override {
    ++clockReads;
    return target()->Now();
  }

  // Fail the `failAt`th operation of `failOp` (1-based; 0 never) with
  // `failCode`; with `failPath` set, only operations on paths that hold it
  // count (a file keeps the path it was opened with; Rename counts its source).
  Op failOp = Op::kOpen;
  int failAt = 0;
  Code failCode = kAccessDenied;
  std::string failPath;
  // Further failures, each of one operation, once, counted as the first one
  // is: a failure and then a step of its undo that fails too.
  struct Failure {
    Op op = Op::kOpen;
    int at = 0;
    Code code = kAccessDenied;
    std::string path;
    int seen = 0;
  };
  std::vector<Failure> alsoFail;
  // Given the 1-based number of a write among all writes (count(Op::kWrite)),
  // the code it fails with, or 0: asked at every write, it may fail any
  // number of them. With `closeCode` other than 0, every close fails with it
  // (the file is closed all the same). Both come after a crash or a kill
  // and before the other failures.
  std::function<Code(int)> writeFault;
  Code closeCode = kOk;
  // Fail the `failAtAny`th operation of the sequence (1-based; 0 never),
  // whatever its kind, with the code a file system typically gives for it.
  int failAtAny = 0;
  static Code TypicalCode(Op op);
  // Stop at the `crashAt`th operation of the sequence (1-based; 0 never).
  int crashAt = 0;
  bool tearWrites = false;
  // End the process at once at the `killAt`th operation of the sequence
  // (1-based; 0 never), with std::_Exit(killStatus): no unwinding, no flush
  // of what the program still holds, as a SIGKILL. With `tearWrites` a write
  // or a copy there hands half its bytes to the system first. For a child
  // process.
  int killAt = 0;
  int killStatus = 77;
  // The disk is full from the `fullFrom`th operation of the sequence on
  // (1-based; 0 never) until the run ends: every write, copy of a range and
  // extension (a truncate upwards) fails with 101; a write or copy at that
  // very operation stores half its bytes first, as when the disk fills while
  // they go. Opens and creates (a new file is empty), renames, replaces,
  // deletes and syncs go through.
  int fullFrom = 0;
  bool full() const { return fullFrom != 0 && total_ >= fullFrom; }
  // The operation of the sequence first refused for want of space (0 none):
  // what follows it is the end of the run, its undo included.
  int firstRefused() const { return firstRefused_; }
  // Refuses the operation under way for want of space; a write or a copy
  // that fills the disk stores `*part` of its `n` bytes first (else 0).
  Code RefuseFull(size_t n, size_t* part);
  // Runs after every operation that went through, for checks "at every moment".
  std::function<void(Op)> afterOp;
  // Path of the latest operation (a Rename's source), for `afterOp`.
  const std::string& lastPath() const { return lastPath_; }
  // With `record` set, every operation of the sequence in its order.
  struct Seen {
    Op op;
    std::string path;
  };
  bool record = false;
  std::vector<Seen> seen;

  // Reads of the clock (Now) so far.
  int clockReads = 0;

  int count(Op op) const { return counts_[static_cast<size_t>(op)]; }
  int total() const { return total_; }
  // Operations of `failOp` on `failPath` seen so far (with failAt 0: all of them).
  int matching() const { return matching_; }
  bool failed() const { return failed_; }
  bool crashed() const { return crashed_; }
  // The kill point is reached at a write or a copy that is to be torn.
  bool killing() const { return killing_; }
  [[noreturn]] void Kill() const;

  // Counts one operation on `path`; returns the code it must fail with, or 0.
  Code Enter(Op op, const std::string& path);
  void Leave(Op op, Code code) {
    if (code == kOk && afterOp) afterOp(op);
  }
  // Counts one operation on `path` and runs `f` for it unless it must fail.
  template <typename F>
  Code Run(Op op, const std::string& path, F&& f) {
    Code code = Enter(op, path);
    if (code != kOk) return code;
    code = f();
    Leave(op, code);
    return code;
  }
  // Code of every operation after a crash.
  static constexpr Code kCrashed = kUnmappedFailure;

 private:
  std::array<int, kOpKinds> counts_{};
  int matching_ = 0;
  int total_ = 0;
  bool failed_ = false;
  bool crashed_ = false;
  bool killing_ = false;
  int firstRefused_ = 0;
  std::string lastPath_;
};

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_FAULT_ENV_H_
