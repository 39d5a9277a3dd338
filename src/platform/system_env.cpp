#include "platform/env.h"

namespace quillet {

std::unique_ptr<Env> NewSystemEnv(const std::string& argv0, const std::string& workDir) {
#ifdef _WIN32
  // Windows names the running module itself; argv[0] may be a bare name.
  (void)argv0;
  return NewWin32Env(workDir);
#else
  return NewPosixEnv(argv0, workDir);
#endif
}

}  // namespace quillet
