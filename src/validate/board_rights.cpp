#include "validate/board_rights.h"

#include <string>

#include "host/board_names.h"
#include "host/host_dirs.h"
#include "platform/end.h"
#include "settings/ini_file.h"
#include "settings/settings.h"

namespace quillet {

namespace {

// The owners met so far, and the one whose rights were taken.
class OwnerSearch {
 public:
  OwnerSearch(Env& env, std::string* account, std::string* refusal)
      : env_(env), account_(*account), refusal_(*refusal) {}

  // Meets the name `path`; a failure ends the search.
  Code Meet(const std::string& path) {
    EntryInfo e;
    if (env_.Inspect(path, &e) != kOk || !e.exists) return kOk;
    if (e.link) {
      if (Code code = MeetOwner(e.linkAccess)) return code;
    }
    return MeetOwner(e.access);
  }

 private:
  Code MeetOwner(const FileAccess& access) {
    if (!access.known || access.owner == 0) return kOk;
    if (!taken_) {
      Code code = env_.TakeRights(access, &account_);
      if (code != kOk) {
        if (account_.empty()) account_ = std::to_string(access.owner);
        return code;
      }
      taken_ = true;
      owner_ = access.owner;
      return kOk;
    }
    if (access.owner == owner_) return kOk;
    refusal_ = TwoOwnersLine(account_, env_.AccountName(access.owner));
    return kAccessDenied;
  }

  Env& env_;
  std::string& account_;
  std::string& refusal_;
  bool taken_ = false;
  uint32_t owner_ = 0;
};

// The DOS path of the directory `file` lies in, as a path to the directory
// itself.
std::string DirOf(const std::string& file) {
  size_t cut = file.find_last_of("\\/");
  return cut == std::string::npos ? "." : file.substr(0, cut + 1) + ".";
}

// The settings, read for their drives in a reader of their own (the run's
// own reader starts afresh); false where they cannot be read.
bool ReadDrives(Env& env) {
  try {
    IniFile ini(env);
    (void)ReadSettings(env, ini);
    return true;
  } catch (const RunEnd&) {
    return false;
  }
}

}  // namespace

Code TakeBoardRights(Env& env, std::string* account, std::string* refusal) {
  account->clear();
  refusal->clear();
  if (!env.MayTakeRights()) return kOk;
  OwnerSearch search(env, account, refusal);
  const std::string ini = SettingsPath(env);
  if (Code code = search.Meet(DirOf(ini))) return code;
  if (Code code = search.Meet(ini)) return code;
  if (!ReadDrives(env)) return kOk;
  HostDirs dirs(env);
  const std::string system = dirs.SystemDir();
  if (Code code = search.Meet(system + ".")) return code;
  if (Code code = search.Meet(system + std::string(kConfigName))) return code;
  std::string userDir;
  if (dirs.FindUserDir(&userDir) != kOk) return kOk;
  if (Code code = search.Meet(userDir + ".")) return code;
  return search.Meet(userDir + std::string(kUsersName));
}

std::string RightsTakenLine(const std::string& account) {
  return "Running with the rights of " + account;
}

std::string RightsRefusedLine(const std::string& account) {
  return "The rights of " + account + " cannot be taken";
}

std::string TwoOwnersLine(const std::string& first, const std::string& second) {
  return "Two accounts own the board's files: " + first + " and " + second;
}

}  // namespace quillet
