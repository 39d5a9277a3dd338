#ifndef QUILLET_TESTS_LOG_LOG_RIG_H_
#define QUILLET_TESTS_LOG_LOG_RIG_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "log/log.h"
#include "platform/end.h"
#include "platform/env.h"
#include "platform/screen_console.h"
#include "support/file_wrapper.h"
#include "support/test_env.h"

namespace quillet::testing {

// Wraps the test file layer: counts clock reads, and lets a test fail the
// writes or the close of every file it opens.
class FaultyEnv final : public EnvWrapper {
 public:
  explicit FaultyEnv(Env* target) : EnvWrapper(target) {}

  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    Code code = target()->Open(path, mode, file);
    if (code == kOk) *file = std::make_unique<FaultyFile>(std::move(*file), *this);
    return code;
  }
  LocalTime Now() override {
    ++clockReads;
    return target()->Now();
  }

  // Given the 1-based number of a write, the code it fails with (0: it works).
  std::function<Code(int)> writeFault;
  Code closeCode = kOk;
  int writes = 0;
  int clockReads = 0;

 private:
  class FaultyFile final : public FileWrapper {
   public:
    FaultyFile(std::unique_ptr<File> inner, FaultyEnv& env)
        : FileWrapper(std::move(inner)), env_(env) {}
    Code Write(const void* buf, size_t n) override {
      int no = ++env_.writes;
      if (env_.writeFault) {
        if (Code c = env_.writeFault(no); c != kOk) return c;
      }
      return inner().Write(buf, n);
    }
    Code Close() override {
      Code code = inner().Close();
      return env_.closeCode != kOk ? env_.closeCode : code;
    }

   private:
    FaultyEnv& env_;
  };
};

// A log channel over a temporary work directory, a fixed clock
// (5 March 1996, 14:03:09) and a screen of `width` columns.
struct LogRig {
  explicit LogRig(int width = 80)
      : env(dir.path()), faults(&env), con(width, 25), log(faults, con) {}

  // LogInit, then what the main program sets, then LogOpen.
  void Open(uint8_t threshold = 255, const std::string& path = kLogName) {
    LogInit(log, end);
    log.Tag = "QLET";
    log.Threshold = threshold;
    log.ProgName = kProgName;
    LogOpen(log, path);
  }
  // Runs `body` through the end path, as the program does.
  uint16_t Run(const std::function<void()>& body) { return RunToEnd(end, body); }
  std::string Log() const { return ReadFile(dir / kLogName); }

  static constexpr const char* kLogName = "Q.LOG";
  static constexpr const char* kProgName = "Quillet v1.00";
  TempDir dir;
  TestEnv env;
  FaultyEnv faults;
  ScreenConsole con;
  EndPath end;
  LogChannel log;
};

// The prefix of every line at the fixed clock with the tag QLET.
inline const std::string kAt = "05 Mar 14:03:09 QLET ";
inline const std::string kBeginLine = "+ " + kAt + "Begin, Quillet v1.00";

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_LOG_LOG_RIG_H_
