#include "validate/spellings.h"

#include <string>
#include <string_view>
#include <vector>

#include "host/host_dirs.h"
#include "log/log.h"
#include "platform/end.h"
#include "platform/env.h"
#include "validate/marker.h"

namespace quillet {

std::string SpellingsMessage(std::string_view name, const std::vector<std::string>& spellings) {
  std::string text(name);
  text += " exists as ";
  for (size_t i = 0; i < spellings.size(); ++i) {
    if (i > 0) text += i + 1 == spellings.size() ? " and " : ", ";
    text += spellings[i];
  }
  text += ": keep one";
  return text;
}

void CheckSpellings(const HostDirs& dirs, LogChannel& log) {
  const std::string dir = dirs.UserDir();
  const std::string_view names[] = {"USERS.BBS", "USERSPB.BBS", kUsersBackupName, kExtBackupName};
  bool doubled = false;
  for (std::string_view name : names) {
    std::vector<std::string> spellings;
    FailIf(dirs.env().Spellings(dir + std::string(name), &spellings));
    if (spellings.size() < 2) continue;
    LogWrite(log, SpellingsMessage(name, spellings), kLogError);
    doubled = true;
  }
  if (doubled) EndRun(kAccessDenied);
}

}  // namespace quillet
