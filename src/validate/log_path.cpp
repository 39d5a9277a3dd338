#include "validate/log_path.h"

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "host/board_names.h"
#include "host/host_dirs.h"
#include "log/log.h"
#include "platform/end.h"
#include "platform/env.h"

namespace quillet {

namespace {

constexpr size_t kLogTextLength = 255;

std::string Folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The DOS path of the directory that holds `path`'s last name, as a path
// to that directory itself ("C:\PB\." for "C:\PB\Q.LOG", "C:." for "C:Q.LOG").
std::string DirectoryOf(const std::string& path, std::string* last) {
  size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos && path.size() >= 2 && path[1] == ':') cut = 1;
  if (cut == std::string::npos) {
    *last = path;
    return ".";
  }
  *last = path.substr(cut + 1);
  return path.substr(0, cut + 1) + ".";
}

// The names of the board's files in the user directory: the user files,
// the pass's own, the marker, the lock file and the journal.
std::vector<std::string_view> BoardNames() {
  std::vector<std::string_view> names(std::begin(kUserFileNames), std::end(kUserFileNames));
  names.insert(names.end(), std::begin(kPassFileNames), std::end(kPassFileNames));
  names.push_back(kMarkerName);
  names.push_back(kLockName);
  names.push_back(kJournalName);
  return names;
}

}  // namespace

Code BoardFileOfLog(const HostDirs& dirs, const std::string& path, std::string* board) {
  board->clear();
  Env& env = dirs.env();
  // As the log's open takes it: a text of at most 255 characters.
  const std::string logPath = path.substr(0, kLogTextLength);
  EntryInfo log;
  if (logPath.empty() || env.Inspect(logPath, &log) != kOk) return kOk;
  std::string dir;
  if (Code code = dirs.FindUserDir(&dir)) return code;
  std::string logName;
  EntryInfo logDir, userDir;
  bool sameDir = env.Inspect(DirectoryOf(logPath, &logName), &logDir) == kOk &&
                 env.Inspect(dir + ".", &userDir) == kOk && logDir.id.known &&
                 logDir.id == userDir.id;
  for (std::string_view name : BoardNames()) {
    EntryInfo e;
    if ((sameDir && Folded(logName) == name) ||
        (log.id.known && env.Inspect(dir + std::string(name), &e) == kOk && e.id == log.id)) {
      *board = name;
      return kOk;
    }
  }
  return kOk;
}

void RefuseBoardNameAsLog(LogChannel& log, const std::string& logPath) {
  std::string last;
  (void)DirectoryOf(logPath.substr(0, kLogTextLength), &last);
  for (std::string_view name : BoardNames()) {
    if (Folded(last) == name) {
      LogWrite(log, LogIsBoardFileMessage(name), kLogError);
      EndRun(kAccessDenied);
    }
  }
}

std::string LogIsBoardFileMessage(std::string_view name) {
  return "LOGPATH is the board's " + std::string(name) + ": name another file";
}

Code RefuseBoardFileAsLog(const HostDirs& dirs, LogChannel& log, const std::string& logPath) {
  std::string name;
  Code code = BoardFileOfLog(dirs, logPath, &name);
  // BoardFileOfLog clears the name first, so a failed search also leaves here, with its code.
  if (name.empty()) return code;
  LogWrite(log, LogIsBoardFileMessage(name), kLogError);
  EndRun(kAccessDenied);
}

}  // namespace quillet
