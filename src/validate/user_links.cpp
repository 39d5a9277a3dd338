#include "validate/user_links.h"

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

std::string LinkMessage(std::string_view name) {
  return std::string(name) + " is a link: use the file itself";
}

std::string OwnLinkMessage(std::string_view name) {
  return std::string(name) + " is a link, not the pass's own: delete it";
}

namespace {

bool OwnName(std::string_view name) {
  if (name == kMarkerName) return true;
  for (std::string_view own : kPassFileNames) {
    if (name == own) return true;
  }
  return false;
}

bool UserFile(std::string_view name) {
  return name == kUsersName || name == kExtName;
}

std::string LinkLine(std::string_view name) {
  return OwnName(name) ? OwnLinkMessage(name) : LinkMessage(name);
}

// What stands at a name the pass reads, replaces or makes that the pass
// cannot use: a link, or anything but a plain file where the pass must open
// it (a live file, the marker) or rename over it (a directory).
bool Odd(std::string_view name, const EntryInfo& e, std::string* line) {
  if (!e.exists) return false;
  if (e.link) {
    *line = LinkLine(name);
    return true;
  }
  bool opened = UserFile(name) || name == kMarkerName || name == kJournalName;
  if (opened ? e.regular : !e.directory) return false;
  *line = NotFileMessage(name);
  return true;
}

}  // namespace

std::string NotFileMessage(std::string_view name) {
  return std::string(name) +
         " is not a file: " + (UserFile(name) ? "use the file itself" : "delete it");
}

void RefuseLinkedUserFiles(Env& env, const std::string& userDir, LogChannel& log) {
  // The user files, the marker, the journal, then the pass's own leftovers, which may be
  // links or FIFOs, which it deletes; a directory it could not.
  const std::string_view opened[] = {kMarkerName, kJournalName};
  std::vector<std::string_view> names(std::begin(kUserFileNames), std::end(kUserFileNames));
  names.insert(names.end(), std::begin(opened), std::end(opened));
  names.insert(names.end(), std::begin(kPassFileNames), std::end(kPassFileNames));
  bool odd = false;
  for (std::string_view name : names) {
    EntryInfo e;
    std::string line;
    // A name that cannot be looked at is the failure of the step that uses it.
    if (env.Inspect(userDir + std::string(name), &e) != kOk) continue;
    if (OwnName(name) && name != kMarkerName && e.link) continue;
    if (!Odd(name, e, &line)) continue;
    LogWrite(log, line, kLogError);
    odd = true;
  }
  if (odd) EndRun(kAccessDenied);
}

void RefuseLinkedUserFiles(const HostDirs& dirs, LogChannel& log) {
  RefuseLinkedUserFiles(dirs.env(), dirs.UserDir(), log);
}

void FailIfLinked(Env& env, LogChannel& log, const std::string& dir, std::string_view name,
                  Code code) {
  if (code == kOk) return;
  const std::string path = dir + std::string(name);
  EntryInfo e;
  if (code == kAccessDenied && env.RefusedLink(path)) {
    LogWrite(log, LinkLine(name), kLogError);
  } else if (code == kAccessDenied && env.Inspect(path, &e) == kOk) {
    if (e.link || (e.exists && !e.regular)) {
      LogWrite(log, e.link ? LinkLine(name) : NotFileMessage(name), kLogError);
    }
  }
  FailIf(code);
}

}  // namespace quillet
