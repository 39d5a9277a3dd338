#include "platform/env.h"

namespace quillet {

std::unique_ptr<Env> NewSystemEnv(const std::string& argv0, const std::string& workDir,
                                  RightsChange rights) {
#ifdef _WIN32
  // Windows names the running module itself; argv[0] may be a bare name.
  // A board there is kept by the rights of the files themselves.
  (void)argv0;
  (void)rights;
  return NewWin32Env(workDir);
#else
  return NewPosixEnv(argv0, workDir, rights);
#endif
}

}  // namespace quillet
