#ifndef QUILLET_TESTS_SUPPORT_COUNTING_ENV_H_
#define QUILLET_TESTS_SUPPORT_COUNTING_ENV_H_

#include <memory>
#include <string>
#include <utility>

#include "platform/end.h"
#include "platform/env.h"
#include "support/file_wrapper.h"

namespace quillet::testing {

// Wraps another Env: counts what reaches the files, remembers how files were
// opened and which drives were set, and makes the files whose path holds
// `faultPath` fail their Nth read or write, or their close, with a chosen code.
class CountingEnv final : public EnvWrapper {
 public:
  explicit CountingEnv(Env* target) : EnvWrapper(target) {}

  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    ++opens;
    lastOpenPath = path;
    lastOpenMode = mode;
    Code code = target()->Open(path, mode, file);
    if (code == kOk) {
      bool faulty = !faultPath.empty() && path.find(faultPath) != std::string::npos;
      *file = std::make_unique<CountingFile>(std::move(*file), *this, faulty);
    }
    return code;
  }
  void SetDrives(const DriveMap& d) override {
    drives = d;
    ++setDrivesCalls;
    target()->SetDrives(d);
  }

  // Faults, for files whose path contains `faultPath` (none when empty).
  std::string faultPath;
  int failReadNo = 0;  // 1-based number of the read call that fails; 0 never
  Code readCode = kDiskReadError;
  int failWriteNo = 0;
  Code writeCode = kDiskWriteError;
  bool tornWrite = false;  // the failing write hands half its bytes on first
  Code closeCode = kOk;

  // What the files saw.
  int opens = 0;
  int reads = 0;
  int writes = 0;
  int copies = 0;  // copies of a range between two files
  int closes = 0;
  std::string lastOpenPath;
  OpenMode lastOpenMode = OpenMode::kReadOnly;
  DriveMap drives;
  int setDrivesCalls = 0;

 private:
  class CountingFile final : public FileWrapper {
   public:
    CountingFile(std::unique_ptr<File> inner, CountingEnv& env, bool faulty)
        : FileWrapper(std::move(inner)), env_(env), faulty_(faulty) {}
    Code Read(void* buf, size_t n, size_t* got) override {
      ++env_.reads;
      if (faulty_ && ++reads_ == env_.failReadNo) return env_.readCode;
      return inner().Read(buf, n, got);
    }
    Code Write(const void* buf, size_t n) override {
      ++env_.writes;
      if (faulty_ && ++writes_ == env_.failWriteNo) {
        if (env_.tornWrite) (void)inner().Write(buf, n / 2);
        return env_.writeCode;
      }
      return inner().Write(buf, n);
    }
    Code Close() override {
      ++env_.closes;
      Code code = inner().Close();
      return faulty_ && env_.closeCode != kOk ? env_.closeCode : code;
    }
    Code CopyRange(File& from, uint64_t offset, uint64_t n, uint64_t* copied) override {
      ++env_.copies;
      return FileWrapper::CopyRange(from, offset, n, copied);
    }

   private:
    CountingEnv& env_;
    bool faulty_;
    int reads_ = 0;
    int writes_ = 0;
  };
};

// Runs `f` and returns the code of the RunEnd it throws, or -1 when it
// returns normally.
template <typename F>
int RunEndCodeOf(F&& f) {
  try {
    f();
  } catch (const RunEnd& e) {
    return e.code;
  }
  return -1;
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_COUNTING_ENV_H_
