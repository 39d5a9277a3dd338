#include "platform/env.h"

namespace quillet {

std::unique_ptr<Env> NewSystemEnv(const std::string& argv0, const std::string& workDir,
                                  RightsChange rights) {
  // Windows names the running module itself; argv[0] may be a bare name.
  // A board there is kept by the rights of the files themselves.
  (void)argv0;
  (void)rights;
  return NewWin32Env(workDir);
}

}  // namespace quillet
