/*
 * Passes its three arguments unchanged to NewPosixEnv; the caller owns the returned Env.
 */
#include "platform/env.h"

namespace quillet {

std::unique_ptr<Env> NewSystemEnv(const std::string& argv0, const std::string& workDir,
                                  RightsChange rights) {
  return NewPosixEnv(argv0, workDir, rights);
}

}  // namespace quillet
