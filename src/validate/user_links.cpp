#include "validate/user_links.h"

#include <string>
#include <string_view>

#include "host/host_dirs.h"
#include "log/log.h"
#include "platform/end.h"
#include "platform/env.h"
#include "validate/marker.h"

namespace quillet {

std::string LinkMessage(std::string_view name) {
  return std::string(name) + " is a link: use the file itself";
}

std::string OwnLinkMessage(std::string_view name) {
  return std::string(name) + " is a link, not the pass's own: delete it";
}

namespace {

bool OwnName(std::string_view name) {
  return name == kMarkerName || name == kUsersFile.fresh || name == kExtFile.fresh ||
         name == kUsersFile.keep || name == kExtFile.keep;
}

std::string LinkLine(std::string_view name) {
  return OwnName(name) ? OwnLinkMessage(name) : LinkMessage(name);
}

}  // namespace

void RefuseLinkedUserFiles(const HostDirs& dirs, LogChannel& log) {
  const std::string dir = dirs.UserDir();
  const std::string_view names[] = {"USERS.BBS", "USERSPB.BBS", kUsersBackupName, kExtBackupName,
                                    kMarkerName};
  bool linked = false;
  for (std::string_view name : names) {
    EntryInfo e;
    // A name that cannot be looked at is the failure of the step that uses it.
    if (dirs.env().Inspect(dir + std::string(name), &e) != kOk || !e.link) continue;
    LogWrite(log, LinkLine(name), kLogError);
    linked = true;
  }
  if (linked) EndRun(kAccessDenied);
}

void FailIfLinked(Env& env, LogChannel& log, const std::string& dir, std::string_view name,
                  Code code) {
  if (code == kOk) return;
  EntryInfo e;
  if (code == kAccessDenied && env.Inspect(dir + std::string(name), &e) == kOk && e.link) {
    LogWrite(log, LinkLine(name), kLogError);
  }
  FailIf(code);
}

}  // namespace quillet
