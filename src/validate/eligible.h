#ifndef QUILLET_VALIDATE_ELIGIBLE_H_
#define QUILLET_VALIDATE_ELIGIBLE_H_

#include "host/records.h"

namespace quillet {

// A user waits for validation when the expiry date is exactly "00-00-00"
// and the comment does not begin with "~" (the sysop's hold).
bool Eligible(const UserRecord& u);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_ELIGIBLE_H_
