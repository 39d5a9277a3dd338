#ifndef QUILLET_PLATFORM_SHORT_PATH_H_
#define QUILLET_PLATFORM_SHORT_PATH_H_

// The short (8.3) name a file system keeps beside a long one: the name a
// DOS program sees, and one that fits a field of a DOS record.

#include <string>

namespace quillet {

// The short form of the existing `path` (as the program holds it, every
// component in 8.3 form where the volume keeps one) in `*shortPath`. False
// where the system keeps no short names, or cannot give one for `path`.
bool ShortPathOf(const std::string& path, std::string* shortPath);

}  // namespace quillet

#endif  // QUILLET_PLATFORM_SHORT_PATH_H_
