// The way bbsfile check writes a path, and the advice for a file the pass
// may not write.

#include <cerrno>
#include <filesystem>
#include <string>

#include "check.h"
#include "check_listing.h"
#include "platform/failure.h"
#include "platform/fs_path.h"

namespace quillet::bbsfile {

namespace fs = std::filesystem;

std::string Arrow(const std::string& workDir, const DriveMap& drives, const std::string& dos) {
  Resolved r = ResolveDos(workDir, drives, dos, false);
  std::string text = Shown(dos);
  std::string native = NativeShape(PathText(FsPath(r.native).lexically_normal()));
  if (!native.empty() && native != dos) text += " -> " + Shown(native);
  return text;
}

std::string Where(const std::string& workDir, const DriveMap& drives, const std::string& dos,
                  Code* code) {
  Resolved r = ResolveDos(workDir, drives, dos, false);
  if (code != nullptr) *code = r.code;
  std::string text = Arrow(workDir, drives, dos);
  if (r.code == kPathNotFound) text += ": its directory is not there (3: Path not found)";
  if (r.code == kFileNotFound) text += ": not there";
  return text;
}

// Under systemd, ProtectSystem=strict makes every directory but the unit's
// ReadWritePaths= read-only.
std::string ReadOnlyAdvice(const std::string& nativeDir) {
  return "where a systemd unit runs the pass, name " + Shown(nativeDir) +
         " in ReadWritePaths= in a drop-in for the unit (systemctl edit), else mount it "
         "read-write";
}

std::string AttribCommand(const std::string& native) {
  const bool quote = native.find(' ') != std::string::npos;
  return "attrib -r " + std::string(quote ? "\"" : "") + Shown(native) + (quote ? "\"" : "");
}

std::string InsideDos(const std::string& dos, const std::string& name) {
  char sep = dos.find('\\') == std::string::npos && dos.find('/') != std::string::npos ? '/' : '\\';
  if (!dos.empty() && (dos.back() == '/' || dos.back() == '\\')) return dos + name;
  return dos + sep + name;
}

std::string DirOf(const std::string& native) {
  std::string dir = NativeShape(PathText(FsPath(native).parent_path()));
  return dir.empty() ? "." : dir;
}

// The fix fits the cause: a file system mounted read-only takes no change
// of rights.
std::string WriteRefused(Context& c, const std::string& what, const std::string& native,
                         bool directory, const std::string& ends) {
#ifdef _WIN32
  // What refuses a writer there is mostly the file's read-only attribute.
  if (!directory && WriteRefusal(native, false) != 0) {
    return what + " has the read-only attribute, so " + ends + ": clear it (" +
           AttribCommand(native) + ")";
  }
#endif
  if (WriteRefusal(native, false) == EROFS) {
    return what + " is on a file system mounted read-only, so " + ends + ": " +
           ReadOnlyAdvice(directory ? native : DirOf(native));
  }
  if (c.boardRights) {
    return "the board's account may not write to " + what + ", so " + ends +
           ": give the board's account write access to it (chown, chmod)";
  }
  return "the account may not write to " + what + ", so " + ends +
         ": run it as the board's account, or give this one write access";
}

}  // namespace quillet::bbsfile
