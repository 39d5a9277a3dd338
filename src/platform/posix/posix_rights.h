#ifndef QUILLET_PLATFORM_POSIX_POSIX_RIGHTS_H_
#define QUILLET_PLATFORM_POSIX_POSIX_RIGHTS_H_

#include <cstdint>
#include <string>

#include "platform/failure.h"

namespace quillet {

// Takes for good the rights of account `user`: the supplementary groups and
// the group the account database gives it (`group` and no others where it
// has no entry there), then the user. Checks that root's rights cannot be
// taken back. `*account` is the account's name, or its number.
Code TakeAccountRights(uint32_t user, uint32_t group, std::string* account);
// The name of account `user`, or its number where it has none.
std::string AccountName(uint32_t user);

}  // namespace quillet

#endif  // QUILLET_PLATFORM_POSIX_POSIX_RIGHTS_H_
