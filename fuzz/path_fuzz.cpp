// DOS paths and drive letters of any bytes, translated against a small tree
// with names in several cases. Nothing may fault, and a path said to exist
// must exist.
// (A path of no names, such as "C:", is the directory a drive maps to.)

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_env.h"
#include "platform/posix_path.h"

using namespace quillet;

namespace {

void MakeTree() {
  static bool made = false;
  if (made) return;
  made = true;
  for (const char* name : {"SYS/CONFIG.PRO", "Sys/config.pro", "data/Users.Bbs", "DATA/USERS.BBS",
                           "a/B/c/d.txt", "A/b/C/D.TXT", "x y/z", "\x80\xff/\x01"}) {
    fuzzing::PutFile(name, "x");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MakeTree();
  auto pieces = fuzzing::Pieces({reinterpret_cast<const char*>(data), size});
  // The first piece maps drives, a line "X=directory" each; the rest are paths.
  PathResolver resolver(fuzzing::WorkDir());
  DriveMap drives;
  std::string_view map = pieces[0];
  while (!map.empty()) {
    size_t end = map.find('\n');
    std::string_view line = map.substr(0, end);
    if (line.size() >= 2 && line[1] == '=') drives[line[0]] = std::string(line.substr(2));
    if (end == std::string_view::npos) break;
    map.remove_prefix(end + 1);
  }
  resolver.SetDrives(drives);
  for (size_t i = 1; i < pieces.size(); ++i) {
    std::string dos(pieces[i]);
    if (FoldName(FoldName(dos)) != FoldName(dos)) std::abort();
    SplitPath split;
    // A bare drive or root names the directory itself, which is not looked at.
    if (resolver.Split(dos, &split) != kOk || split.parts.empty()) continue;
    for (PathUse use : {PathUse::kExisting, PathUse::kCreated}) {
      NativePath native = resolver.Resolve(split, use);
      if (native.code == kOk && native.exists) {
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(native.path, ec))) {
          std::abort();
        }
      }
    }
  }
  return 0;
}
