#ifndef QUILLET_PLATFORM_FS_PATH_H_
#define QUILLET_PLATFORM_FS_PATH_H_

// A path as the program holds it, as std::filesystem takes it, and back. On
// Windows through UTF-16 (see wide_text.h), so a name in any language and a
// DOS name from a board's file both reach the system as they are meant;
// elsewhere the bytes as they are.

#include <filesystem>
#include <string>
#include <string_view>

namespace quillet {

std::filesystem::path FsPath(std::string_view text);
std::string PathText(const std::filesystem::path& path);

}  // namespace quillet

#endif  // QUILLET_PLATFORM_FS_PATH_H_
