#include "validate/board_rights.h"

#include <string>

#include "host/host_dirs.h"
#include "platform/end.h"
#include "settings/ini_file.h"
#include "settings/settings.h"

namespace quillet {

namespace {

// The owner of the name `path` when it is a file (or a directory) of its
// own; a link is nobody's answer, as its target is of somebody's choice.
bool OwnerOf(Env& env, const std::string& path, bool directory, FileAccess* owner) {
  EntryInfo e;
  if (env.Inspect(path, &e) != kOk || !e.exists || !e.access.known) return false;
  if (!directory && (e.link || !e.regular)) return false;
  if (directory && !e.directory) return false;
  *owner = e.access;
  return true;
}

// The user directory, found as the run will find it: the settings are read
// for their drives in a reader of their own, so the run's own reader starts
// afresh.
bool FindUserDirQuietly(Env& env, std::string* dir) {
  try {
    IniFile ini(env);
    (void)ReadSettings(env, ini);
    return HostDirs(env).FindUserDir(dir) == kOk;
  } catch (const RunEnd&) {
    return false;
  }
}

}  // namespace

bool FindBoardAccount(Env& env, FileAccess* owner) {
  std::string dir;
  bool dirFound = FindUserDirQuietly(env, &dir);
  FileAccess found;
  if (dirFound && OwnerOf(env, dir + "USERS.BBS", false, &found) && found.owner != 0) {
    *owner = found;
    return true;
  }
  if (dirFound && OwnerOf(env, dir + ".", true, &found) && found.owner != 0) {
    *owner = found;
    return true;
  }
  // QUILLET.INI may be a sysop's link to a file kept elsewhere: its target's
  // owner is the one who says what it holds.
  EntryInfo ini;
  if (env.Inspect(SettingsPath(env), &ini) == kOk && ini.regular && ini.access.known &&
      ini.access.owner != 0) {
    *owner = ini.access;
    return true;
  }
  return false;
}

Code TakeBoardRights(Env& env, std::string* account) {
  account->clear();
  if (!env.MayTakeRights()) return kOk;
  FileAccess owner;
  if (!FindBoardAccount(env, &owner)) return kOk;
  Code code = env.TakeRights(owner, account);
  if (code != kOk && account->empty()) *account = std::to_string(owner.owner);
  return code;
}

std::string RightsTakenLine(const std::string& account) {
  return "Running with the rights of " + account;
}

std::string RightsRefusedLine(const std::string& account) {
  return "The rights of " + account + " cannot be taken";
}

}  // namespace quillet
