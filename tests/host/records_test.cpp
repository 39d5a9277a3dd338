/*
 * Holds the accessors of the four record types to fixed byte positions. Each layout test fills a
 * table with a name, an offset, the expected bytes, a setter call and a getter check, and hands it
 * to one shared routine that tests both directions against the raw bytes. Because setter and
 * getter are checked apart, an offset that is wrong in both cannot cancel out. The last test feeds
 * a damaged length byte to a getter and checks where it stops.
 */
#include "host/records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quillet {
namespace {

// One field of a record layout, written out as the board's files lay it
// out: the value an accessor puts must land on exactly these bytes from
// `offset` on, and the getter must read it back from them. The rest of the
// tests build and read records through the same accessors, so this table is
// what holds the offsets to the files rather than to themselves.
template <typename Record>
struct Field {
  const char* name;
  size_t offset;
  // The whole stored form of the field, including a length byte in front or NULs behind. Its size
  // is what the check takes as the width the setter may touch.
  std::string bytes;
  std::function<void(Record&)> put;
  // Gets a record made from `bytes` alone, so it must not rely on `put` having run.
  std::function<void(const Record&)> expectRead;
};

// Marks the bytes a setter must leave alone. A field's own bytes should not use this value, or a
// setter that wrote nothing could pass there.
constexpr uint8_t kFill = 0xEE;

// Runs each field through two separate checks: the setter on a filled record, compared byte by
// byte over its full length, and then the getter on a second record into which the expected bytes
// were laid by hand.
template <typename Record>
void ExpectLayout(const std::vector<Field<Record>>& fields) {
  for (const Field<Record>& f : fields) {
    SCOPED_TRACE(f.name);
    // A field must end inside the record, or the loop that lays out the bytes below would write
    // past it.
    ASSERT_LE(f.offset + f.bytes.size(), sizeof(Record));
    Record r;
    r.fill(kFill);
    f.put(r);
    for (size_t i = 0; i < r.size(); ++i) {
      // The range includes the offset and excludes the end: a two-byte field at 450 covers 450 and
      // 451, and 452 must still hold the filler.
      const bool inField = i >= f.offset && i < f.offset + f.bytes.size();
      const auto want = inField ? static_cast<uint8_t>(f.bytes[i - f.offset]) : kFill;
      ASSERT_EQ(r[i], want) << "byte " << i;
    }
    // A fresh record, so the getter sees nothing that the setter wrote.
    Record given;
    given.fill(kFill);
    for (size_t i = 0; i < f.bytes.size(); ++i) {
      given[f.offset + i] = static_cast<uint8_t>(f.bytes[i]);
    }
    f.expectRead(given);
  }
}

TEST(RecordLayout, SizesOfTheFourRecords) {
  EXPECT_EQ(kUserRecordSize, 1016u);
  EXPECT_EQ(kExtUserRecordSize, 711u);
  EXPECT_EQ(kTemplateRecordSize, 286u);
  EXPECT_EQ(kConfigRecordSize, 2000u);
  // The types must be exactly as large as the constants, without padding, as the constants are
  // used as record sizes when the files are opened and the types as the buffers.
  EXPECT_EQ(sizeof(UserRecord), 1016u);
  EXPECT_EQ(sizeof(ExtUserRecord), 711u);
  EXPECT_EQ(sizeof(TemplateRecord), 286u);
  EXPECT_EQ(sizeof(ConfigRecord), 2000u);
}

// Texts with a length byte leave the bytes behind their length as they
// were; numbers are little-endian.
TEST(RecordLayout, UserRecordFields) {
  using R = UserRecord;
  // Some length bytes stand apart from their text because a hex escape takes all hex digits that
  // follow: "\x03Ann" would swallow the A. The cut texts keep their first characters and store the
  // cut length: 81 characters become 80 (0x50), and "12-31-1999" becomes "12-31-19" with length 8.
  // For the numbers, 0x12345678 is stored as 78 56 34 12.
  ExpectLayout<R>({
      {"Name", 0, std::string(1, '\x03') + "Ann", [](R& r) { user::SetName(r, "Ann"); },
       [](const R& r) {
         EXPECT_EQ(user::Name(r), "Ann");
         EXPECT_EQ(user::NameView(r), "Ann");
       }},
      {"Comment", 302, "\x05~hold", [](R& r) { user::SetComment(r, "~hold"); },
       [](const R& r) {
         EXPECT_EQ(user::Comment(r), "~hold");
         EXPECT_EQ(user::CommentView(r), "~hold");
       }},
      {"Comment cut to 80", 302, std::string("\x50").append(80, 'c'),
       [](R& r) { user::SetComment(r, std::string(81, 'c')); },
       [](const R& r) { EXPECT_EQ(user::Comment(r), std::string(80, 'c')); }},
      {"Attribute", 434, "\x5A", [](R& r) { user::SetAttribute(r, 0x5A); },
       [](const R& r) { EXPECT_EQ(user::Attribute(r), 0x5A); }},
      {"Attribute2", 435, "\xA5", [](R& r) { user::SetAttribute2(r, 0xA5); },
       [](const R& r) { EXPECT_EQ(user::Attribute2(r), 0xA5); }},
      {"Flags", 436, "\x78\x56\x34\x12", [](R& r) { user::SetFlags(r, 0x12345678); },
       [](const R& r) { EXPECT_EQ(user::Flags(r), 0x12345678u); }},
      {"Credit", 440, "\x04\x03\x02\x01", [](R& r) { user::SetCredit(r, 0x01020304); },
       [](const R& r) { EXPECT_EQ(user::Credit(r), 0x01020304u); }},
      {"Level", 450, "\x34\x12", [](R& r) { user::SetLevel(r, 0x1234); },
       [](const R& r) { EXPECT_EQ(user::Level(r), 0x1234); }},
      {"ExpiryDate", 905, std::string(1, '\x08') + "12-31-99",
       [](R& r) { user::SetExpiryDate(r, "12-31-99"); },
       [](const R& r) {
         EXPECT_EQ(user::ExpiryDate(r), "12-31-99");
         EXPECT_EQ(user::ExpiryDateView(r), "12-31-99");
       }},
      {"ExpiryDate cut to 8", 905, std::string(1, '\x08') + "12-31-19",
       [](R& r) { user::SetExpiryDate(r, "12-31-1999"); },
       [](const R& r) { EXPECT_EQ(user::ExpiryDate(r), "12-31-19"); }},
  });
}

TEST(RecordLayout, ExtendedRecordFields) {
  using R = ExtUserRecord;
  // Each value repeats its field's offset in its lowest digits, so neighbouring fields hold
  // different values: 0x0135 at 135 is stored as 35 01, and 0x03020164 at 164 as 64 01 02 03. A
  // getter that read from the wrong place would meet the filler or another value.
  ExpectLayout<R>({
      {"Word135", 135, "\x35\x01", [](R& r) { ext::SetWord135(r, 0x0135); },
       [](const R& r) { EXPECT_EQ(ext::Word135(r), 0x0135); }},
      {"Word137", 137, "\x37\x01", [](R& r) { ext::SetWord137(r, 0x0137); },
       [](const R& r) { EXPECT_EQ(ext::Word137(r), 0x0137); }},
      {"Word139", 139, "\x39\x01", [](R& r) { ext::SetWord139(r, 0x0139); },
       [](const R& r) { EXPECT_EQ(ext::Word139(r), 0x0139); }},
      {"Word162", 162, "\x62\x01", [](R& r) { ext::SetWord162(r, 0x0162); },
       [](const R& r) { EXPECT_EQ(ext::Word162(r), 0x0162); }},
      {"Long164", 164, "\x64\x01\x02\x03", [](R& r) { ext::SetLong164(r, 0x03020164); },
       [](const R& r) { EXPECT_EQ(ext::Long164(r), 0x03020164u); }},
      {"Long168", 168, "\x68\x01\x02\x03", [](R& r) { ext::SetLong168(r, 0x03020168); },
       [](const R& r) { EXPECT_EQ(ext::Long168(r), 0x03020168u); }},
      {"Bits172", 172, "\x72\x01\x02\x03", [](R& r) { ext::SetBits172(r, 0x03020172); },
       [](const R& r) { EXPECT_EQ(ext::Bits172(r), 0x03020172u); }},
  });
}

// Template texts are NUL-terminated in a fixed width: put fills the rest
// of the width with NULs, and a text without NUL takes the whole width.
TEST(RecordLayout, TemplateRecordFields) {
  using R = TemplateRecord;
  // These build the setter call for a numeric field from its offset and value. Both are captured
  // by value, since the returned function runs after the builder has ended.
  auto u16 = [](size_t offset, uint16_t v) { return [=](R& r) { tmpl::SetU16(r, offset, v); }; };
  auto u32 = [](size_t offset, uint32_t v) { return [=](R& r) { tmpl::SetU32(r, offset, v); }; };
  auto u8 = [](size_t offset, uint8_t v) { return [=](R& r) { tmpl::SetByte(r, offset, v); }; };
  // The fixed widths are 61 for the name, 7 characters and 54 NULs, and 81 for the comment, 7 and
  // 74. A text one character too long is cut to the full width and then has no NUL, so the getter
  // must stop at the width: a name of 61 characters would otherwise run on into the comment at 61.
  // The last field, at 282, takes four bytes and ends exactly at the record's size of 286.
  ExpectLayout<R>({
      {"Name", 0, "NewUser" + std::string(54, '\0'), [](R& r) { tmpl::SetName(r, "NewUser"); },
       [](const R& r) { EXPECT_EQ(tmpl::Name(r), "NewUser"); }},
      {"Name of 61 characters", 0, std::string(61, 'n'),
       [](R& r) { tmpl::SetName(r, std::string(62, 'n')); },
       [](const R& r) { EXPECT_EQ(tmpl::Name(r), std::string(61, 'n')); }},
      {"Comment", 61, "Welcome" + std::string(74, '\0'),
       [](R& r) { tmpl::SetComment(r, "Welcome"); },
       [](const R& r) { EXPECT_EQ(tmpl::Comment(r), "Welcome"); }},
      {"Comment of 81 characters", 61, std::string(81, 'c'),
       [](R& r) { tmpl::SetComment(r, std::string(82, 'c')); },
       [](const R& r) { EXPECT_EQ(tmpl::Comment(r), std::string(81, 'c')); }},
      {"Level", 151, "\x51\x01", u16(tmpl::kLevel, 0x0151),
       [](const R& r) { EXPECT_EQ(tmpl::Level(r), 0x0151); }},
      {"ExpireDays", 153, "\x53\x01", u16(tmpl::kExpireDays, 0x0153),
       [](const R& r) { EXPECT_EQ(tmpl::ExpireDays(r), 0x0153); }},
      {"Word155", 155, "\x55\x01", u16(tmpl::kWord155, 0x0155),
       [](const R& r) { EXPECT_EQ(tmpl::Word155(r), 0x0155); }},
      {"Word157", 157, "\x57\x01", u16(tmpl::kWord157, 0x0157),
       [](const R& r) { EXPECT_EQ(tmpl::Word157(r), 0x0157); }},
      {"Word159", 159, "\x59\x01", u16(tmpl::kWord159, 0x0159),
       [](const R& r) { EXPECT_EQ(tmpl::Word159(r), 0x0159); }},
      {"CreditAdd", 161, "\x61\x01", u16(tmpl::kCreditAdd, 0x0161),
       [](const R& r) { EXPECT_EQ(tmpl::CreditAdd(r), 0x0161); }},
      {"Byte163", 163, "\x63", u8(tmpl::kByte163, 0x63),
       [](const R& r) { EXPECT_EQ(tmpl::Byte163(r), 0x63); }},
      {"Switch165", 165, "\x65", u8(tmpl::kSwitch165, 0x65),
       [](const R& r) { EXPECT_EQ(tmpl::Switch165(r), 0x65); }},
      {"Switch166", 166, "\x66", u8(tmpl::kSwitch166, 0x66),
       [](const R& r) { EXPECT_EQ(tmpl::Switch166(r), 0x66); }},
      {"Switch167", 167, "\x67", u8(tmpl::kSwitch167, 0x67),
       [](const R& r) { EXPECT_EQ(tmpl::Switch167(r), 0x67); }},
      {"Switch168", 168, "\x68", u8(tmpl::kSwitch168, 0x68),
       [](const R& r) { EXPECT_EQ(tmpl::Switch168(r), 0x68); }},
      {"Switch169", 169, "\x69", u8(tmpl::kSwitch169, 0x69),
       [](const R& r) { EXPECT_EQ(tmpl::Switch169(r), 0x69); }},
      {"Switch170", 170, "\x70", u8(tmpl::kSwitch170, 0x70),
       [](const R& r) { EXPECT_EQ(tmpl::Switch170(r), 0x70); }},
      {"FlagsOff", 274, "\x74\x02\x01\x03", u32(tmpl::kFlagsOff, 0x03010274),
       [](const R& r) { EXPECT_EQ(tmpl::FlagsOff(r), 0x03010274u); }},
      {"FlagsOn", 278, "\x78\x02\x01\x03", u32(tmpl::kFlagsOn, 0x03010278),
       [](const R& r) { EXPECT_EQ(tmpl::FlagsOn(r), 0x03010278u); }},
      {"Long282", 282, "\x82\x02\x01\x03", u32(tmpl::kLong282, 0x03010282),
       [](const R& r) { EXPECT_EQ(tmpl::Long282(r), 0x03010282u); }},
  });
}

TEST(RecordLayout, ConfigRecordField) {
  using R = ConfigRecord;
  // The width is 61 here too: the path has 6 characters and 55 NULs follow, each backslash being
  // doubled only in the source. The second case fills the width without a NUL and must still be
  // read back at 61 characters.
  ExpectLayout<R>({
      {"UserFilesPath", 239, "C:\\PB\\" + std::string(55, '\0'),
       [](R& r) { config::SetUserFilesPath(r, "C:\\PB\\"); },
       [](const R& r) { EXPECT_EQ(config::UserFilesPath(r), "C:\\PB\\"); }},
      {"UserFilesPath of 61 characters", 239, std::string(61, 'U'),
       [](R& r) { config::SetUserFilesPath(r, std::string(62, 'U')); },
       [](const R& r) { EXPECT_EQ(config::UserFilesPath(r), std::string(61, 'U')); }},
  });
}

// A damaged length byte must not read past the record: the expiry date is
// the last text field, at 905, so its characters run from byte 906 to the
// record's last byte, 1015, at the most.
TEST(UserRecordTest, DamagedExpiryLengthStopsAtTheRecordsEnd) {
  UserRecord r{};
  // Taken at its word, this length would reach to byte 1160, far behind the last byte of the
  // record.
  r[user::kExpiryDate] = 255;
  std::string expiry = user::ExpiryDate(r);
  // The bytes from 906 up to 1015 are 110. The rest of the record is zero, so these are NUL
  // characters, which count towards the size because the text goes by its length byte.
  EXPECT_EQ(expiry.size(), 110u);
  EXPECT_NE(expiry, "00-00-00");

  // Setting the date writes a new length byte as well, so the damaged one is gone and the getter
  // returns eight characters again.
  user::SetExpiryDate(r, "00-00-00");
  EXPECT_EQ(user::ExpiryDate(r), "00-00-00");
}

}  // namespace
}  // namespace quillet
