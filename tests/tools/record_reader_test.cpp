// The tool's record reader: every whole record in order, the part record
// known before the first record, and the files a tool that only reads must
// still read.

#include "bbsfile/record_reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "bbsfile/tool_error.h"
#include "log/fatal_exit.h"
#include "platform/env.h"
#include "platform/failure.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;
using bbsfile::RecordReader;
using bbsfile::ToolError;

// Bytes no two neighbouring records share, so a record handed twice or a
// piece read at the wrong place shows.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
  return s;
}

// The message the reader fails with, or "" when it does not.
template <typename F>
std::string FailureOf(F&& f) {
  try {
    f();
  } catch (const ToolError& e) {
    return e.what();
  }
  return "";
}

struct ShapeCase {
  const char* name;
  size_t recordSize;
  uint64_t records;
  size_t partBytes;
};

class RecordReaderShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(RecordReaderShape, HandsEveryRecordInOrderAndThePartApart) {
  const ShapeCase& c = GetParam();
  TempDir dir;
  const std::string bytes = Pattern(c.records * c.recordSize + c.partBytes);
  WriteFile(dir / "FILE.DAT", bytes);
  auto env = NewSystemEnv("", dir.path());

  RecordReader reader(*env, dir / "FILE.DAT", c.recordSize);
  EXPECT_EQ(reader.Records(), c.records);
  EXPECT_EQ(reader.Part(), bytes.substr(c.records * c.recordSize));
  uint64_t n = 0;
  for (const uint8_t* rec = reader.Next(); rec; rec = reader.Next(), ++n) {
    ASSERT_LT(n, c.records);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(rec), c.recordSize),
              bytes.substr(n * c.recordSize, c.recordSize))
        << "record " << n;
  }
  EXPECT_EQ(n, c.records);
  EXPECT_EQ(reader.Next(), nullptr) << "past the end stays at the end";
  EXPECT_EQ(reader.Part(), bytes.substr(c.records * c.recordSize));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RecordReaderShape,
    ::testing::Values(ShapeCase{"Empty", 7, 0, 0}, ShapeCase{"OnlyAPart", 7, 0, 5},
                      ShapeCase{"WholeRecords", 7, 10, 0}, ShapeCase{"RecordsAndAPart", 7, 10, 6},
                      // Past the buffer of a read, in records that do not fill it evenly.
                      ShapeCase{"ManyPiecesAndAPart", 1016, 700, 3},
                      ShapeCase{"ManyPieces", 1016, 700, 0}),
    [](const ::testing::TestParamInfo<ShapeCase>& shape) { return std::string(shape.param.name); });

// The tool only reads: a file without write permission (a backup made
// read-only, a board of another account's) is shown, never refused as a
// writer would be.
TEST(RecordReader, ReadsAFileWithoutWritePermission) {
  TempDir dir;
  const std::string bytes = Pattern(3 * 7 + 2);
  WriteFile(dir / "USERS.BAK", bytes);
  fs::permissions(dir / "USERS.BAK",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto env = NewSystemEnv("", dir.path());

  RecordReader reader(*env, dir / "USERS.BAK", 7);
  EXPECT_EQ(reader.Records(), 3u);
  EXPECT_EQ(reader.Part(), bytes.substr(21));
  const uint8_t* first = reader.Next();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first), 7), bytes.substr(0, 7));
  fs::permissions(dir / "USERS.BAK", fs::perms::owner_all);
}

TEST(RecordReader, FailuresNameTheFileAndTheCode) {
  TempDir dir;
  auto env = NewSystemEnv("", dir.path());
  const std::string missing = dir / "USERS.BBS";
  EXPECT_EQ(FailureOf([&] { RecordReader r(*env, missing, 7); }),
            "cannot open " + missing + ": " + CodeText(kFileNotFound));

#ifndef _WIN32
  // A file cut shorter while it is read ends the reading with a failure,
  // never with records it no longer holds or a silent early end. (Windows
  // does not cut a file another handle holds open.)
  const std::string cut = dir / "USERSPB.BBS";
  WriteFile(cut, Pattern(10 * 7));
  RecordReader reader(*env, cut, 7);
  fs::resize_file(cut, 3 * 7);
  EXPECT_EQ(FailureOf([&] {
              while (reader.Next()) {
              }
            }),
            "cannot read " + cut + ": " + CodeText(kDiskReadError));
#endif
}

}  // namespace
}  // namespace quillet::testing
