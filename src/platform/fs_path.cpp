#include "platform/fs_path.h"

#ifdef _WIN32
#include "platform/wide_text.h"
#endif

namespace quillet {

#ifdef _WIN32
// The narrow forms of std::filesystem take the ANSI code page, which holds
// few of the world's letters.
std::filesystem::path FsPath(std::string_view text) {
  return std::filesystem::path(WindowsText(text));
}

std::string PathText(const std::filesystem::path& path) {
  return Utf8FromWindows(path.native());
}
#else
std::filesystem::path FsPath(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

std::string PathText(const std::filesystem::path& path) {
  return path.native();
}
#endif

}  // namespace quillet
