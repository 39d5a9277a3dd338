/*
 * Tests two text fields of a user record; an empty comment counts as no hold.
 */
#include "validate/eligible.h"

#include <string_view>

namespace quillet {

bool Eligible(const UserRecord& u) {
  std::string_view comment = user::CommentView(u);
  return user::ExpiryDateView(u) == "00-00-00" && (comment.empty() || comment[0] != '~');
}

}  // namespace quillet
