#include "host/records.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// A damaged length byte must not read past the record: the expiry date is
// the last text field, 8 characters wide, 103 bytes before the end.
TEST(UserRecordTest, DamagedExpiryLengthStopsAtTheRecordsEnd) {
  UserRecord r{};
  r[user::kExpiryDate] = 255;
  std::string expiry = user::ExpiryDate(r);
  EXPECT_EQ(expiry.size(), kUserRecordSize - user::kExpiryDate - 1);
  EXPECT_NE(expiry, "00-00-00");

  user::SetExpiryDate(r, "00-00-00");
  EXPECT_EQ(user::ExpiryDate(r), "00-00-00");
}

}  // namespace
}  // namespace quillet
