#include "host/host_dirs.h"

#include <string_view>

#include "host/board_names.h"
#include "host/record_file.h"
#include "host/records.h"
#include "platform/end.h"
#include "platform/env.h"

namespace quillet {

namespace {

constexpr std::string_view kSystemVariable = "PROBOARD";

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when the name part of "NAME=value" begins with PROBOARD in any case;
// a longer name such as PROBOARDX matches too, as it always did.
bool NamesSystemDir(std::string_view entry, size_t eq) {
  if (eq < kSystemVariable.size()) return false;
  for (size_t i = 0; i < kSystemVariable.size(); ++i) {
    if (Upper(entry[i]) != kSystemVariable[i]) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string WithBackslash(std::string_view dir) {
  std::string out(dir);
  if (out.empty() || out.back() != '\\') out += '\\';
  return out;
}

}  // namespace

std::string HostDirs::SystemDir() const {
  std::string dir;
  env_.VisitEnvironment([&dir](std::string_view entry) {
    // Most names fail on their first letters; only a match needs the "=".
    if (entry.size() < kSystemVariable.size() || Upper(entry[0]) != 'P') return true;
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) return true;  // not a variable: nothing to read
    if (!NamesSystemDir(entry, eq)) return true;
    dir = WithBackslash(TrimBlanks(entry.substr(eq + 1)));
    return false;
  });
  return dir;
}

std::string HostDirs::UserDir() const {
  std::string dir;
  FailIf(FindUserDir(&dir));
  return dir;
}

Code HostDirs::FindUserDir(std::string* dir) const {
  RecordFile rf;
  Code code = RecOpen(env_, rf, SystemDir() + std::string(kConfigName), kConfigRecordSize);
  if (code != kOk) return code;
  ConfigRecord rec{};
  RecordRead r = RecRead(rf, rec.data());
  Code failed = r.code;
  if (failed == kOk && r.status != ReadStatus::kRecord) failed = kDiskReadError;
  if (failed != kOk) {
    RecClose(rf);  // the read failure is the one reported
    return failed;
  }
  code = RecClose(rf);
  if (code != kOk) return code;
  *dir = WithBackslash(config::UserFilesPath(rec));
  return kOk;
}

Code BoardAccess(Env& env, const std::string& userDir, FileAccess* access) {
  *access = FileAccess{};
  for (std::string_view name : {kUsersName, kUsersBackupName}) {
    EntryInfo e;
    if (Code code = env.Inspect(userDir + std::string(name), &e)) return code;
    // What is no file (a link leading nowhere, a directory) the pass
    // meets at its own steps, and says there what it is.
    if (!e.exists || !e.regular) continue;
    *access = e.access;
    return kOk;
  }
  return kFileNotFound;
}

}  // namespace quillet
