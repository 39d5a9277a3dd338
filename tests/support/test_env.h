#ifndef QUILLET_TESTS_SUPPORT_TEST_ENV_H_
#define QUILLET_TESTS_SUPPORT_TEST_ENV_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

namespace quillet::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Native path of the directory, without a trailing slash.
  const std::string& path() const { return path_; }
  // Native path of `name` inside it.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes `bytes` to the native file `path`, creating directories on the way.
void WriteFile(const std::string& path, const std::string& bytes);
// Returns the bytes of the native file `path` (empty when it is missing).
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// The real file layer of the system (POSIX or Win32) rooted at a work
// directory, with a clock that stands still, an environment list and a
// program path of the test's choice.
class TestEnv final : public EnvWrapper {
 public:
  explicit TestEnv(const std::string& workDir);
  LocalTime Now() override { return now; }
  std::vector<std::string> Environment() override { return environment; }
  std::string ProgramPath() override { return programPath; }

  LocalTime now{1996, 3, 5, 14, 3, 9};
  std::vector<std::string> environment;
  std::string programPath;

 private:
  std::unique_ptr<Env> system_;
};

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_TEST_ENV_H_
