// A process of root's that works on a board owned by another account takes
// that account's rights, so nothing the account plants in the board can make
// the process read or change what the account itself could not.

#include "platform/posix/posix_rights.h"

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace quillet {

namespace {

// The account's entry, looked up with a buffer that grows as asked.
bool FindAccount(uid_t user, struct passwd* entry, std::vector<char>* buffer) {
  buffer->resize(1024);
  while (true) {
    struct passwd* found = nullptr;
    int r = getpwuid_r(user, entry, buffer->data(), buffer->size(), &found);
    if (r == ERANGE && buffer->size() < (size_t{1} << 20)) {
      buffer->resize(buffer->size() * 2);
      continue;
    }
    return r == 0 && found != nullptr;
  }
}

// The account's groups as the account database lists them, its own first.
std::vector<gid_t> GroupsOf(const char* name, gid_t group) {
  std::vector<gid_t> groups(16);
  while (true) {
    int n = static_cast<int>(groups.size());
    if (getgrouplist(name, group, groups.data(), &n) >= 0) {
      groups.resize(static_cast<size_t>(n));
      return groups;
    }
    if (n <= static_cast<int>(groups.size())) n = static_cast<int>(groups.size()) * 2;
    if (n > 65536) return {group};
    groups.resize(static_cast<size_t>(n));
  }
}

}  // namespace

std::string AccountName(uint32_t user) {
  struct passwd entry;
  std::vector<char> buffer;
  if (FindAccount(static_cast<uid_t>(user), &entry, &buffer)) return entry.pw_name;
  return std::to_string(user);
}

Code TakeAccountRights(uint32_t user, uint32_t group, std::string* account) {
  auto uid = static_cast<uid_t>(user);
  auto gid = static_cast<gid_t>(group);
  struct passwd entry;
  std::vector<char> buffer;
  std::vector<gid_t> groups{gid};
  if (FindAccount(uid, &entry, &buffer)) {
    *account = entry.pw_name;
    gid = entry.pw_gid;
    groups = GroupsOf(entry.pw_name, gid);
  } else {
    *account = std::to_string(user);
  }
  // Groups first, then the group, then the user: once the user has changed
  // the process may change neither of the others.
  if (setgroups(groups.size(), groups.data()) != 0) return CodeFromErrno(errno, FileOp::kOther);
  if (setgid(gid) != 0) return CodeFromErrno(errno, FileOp::kOther);
  if (setuid(uid) != 0) return CodeFromErrno(errno, FileOp::kOther);
  // setuid from root sets every user id, the saved one too: root's rights
  // are gone for good, which this proves.
  if (uid != 0 && (setuid(0) == 0 || geteuid() == 0)) return kAccessDenied;
  return kOk;
}

}  // namespace quillet
