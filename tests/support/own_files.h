#ifndef QUILLET_TESTS_SUPPORT_OWN_FILES_H_
#define QUILLET_TESTS_SUPPORT_OWN_FILES_H_

// What a pass makes beside the board's files and takes away again, looked
// at from outside: the new files while it writes them, the old files'
// second names until they are the backups, and the commit record.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "validate/marker.h"
#include "validate/user_files.h"

namespace quillet::testing {

inline const std::vector<std::string_view> kOwnNames = {
    kUsersFile.fresh, kExtFile.fresh, kUsersFile.keep, kExtFile.keep, kMarkerName};

// ASCII upper case, as DOS compares names.
inline std::string UpperCase(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// The pass's own files in `dir`, in any spelling, sorted.
inline std::vector<std::string> OwnFilesIn(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    if (std::find(kOwnNames.begin(), kOwnNames.end(), UpperCase(name)) != kOwnNames.end()) {
      found.push_back(name);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_OWN_FILES_H_
