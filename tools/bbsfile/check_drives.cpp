// The drives of bbsfile check: a path on a drive the settings leave
// unusable is warned about once for the drive, not for each path on it.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "check.h"
#include "check_listing.h"
#include "check_parts.h"
#include "platform/fs_path.h"

namespace quillet::bbsfile {

namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
// The drive letter of a DOS path, in upper case, or 0 for none. Windows
// has drive letters of its own: no [DRIVES] entry stands for them.
char DriveOf(const std::string& dos) {
  if (dos.size() < 2 || dos[1] != ':') return 0;
  return dos[0] >= 'a' && dos[0] <= 'z' ? static_cast<char>(dos[0] - 'a' + 'A') : dos[0];
}
#endif

}  // namespace

bool OnBadDrive(Context& c, const std::string& dos) {
#ifndef _WIN32
  char d = DriveOf(dos);
  if (d == 0 || !c.f.settingsRead) return false;
  auto it = c.env.drives().find(d);
  if (it == c.env.drives().end()) return true;
  std::error_code ec;
  return !fs::is_directory(FsPath(c.workDir) / FsPath(it->second), ec);
#else
  (void)c, (void)dos;
  return false;
#endif
}

void NoteDrive(Context& c, const std::string& what, const std::string& dos) {
#ifndef _WIN32
  // Without the settings no drive is known: that failure is warned about.
  char d = DriveOf(dos);
  if (c.f.settingsRead && d != 0 && !c.env.drives().count(d)) {
    c.unmapped[d].push_back(what + " " + Shown(dos));
  }
#else
  (void)c, (void)what, (void)dos;
#endif
}

void WarnUnmappedDrives(Context& c) {
  for (const auto& [d, uses] : c.unmapped) {
    std::string text;
    for (size_t i = 0; i < uses.size(); ++i) {
      if (i > 0) text += i + 1 == uses.size() ? " and " : ", ";
      text += uses[i];
    }
    std::string letter(1, d);
    c.l.WarnFailure(std::nullopt,
                    text + (uses.size() == 1 ? " is" : " are") + " on drive " + letter +
                        ": which [DRIVES] of the program's QUILLET.INI does not map (3: Path "
                        "not found): add " +
                        letter + " = /the/native/directory");
  }
}

}  // namespace quillet::bbsfile
