#include "platform/short_path.h"

namespace quillet {

// POSIX file systems keep one name per file.
bool ShortPathOf(const std::string&, std::string*) {
  return false;
}

}  // namespace quillet
