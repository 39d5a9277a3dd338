/*
 * Checks that a new record file can be built from a backup by copying unchanged stretches and
 * writing changed records between them. The fixture's Pass plays the part of the real pass: for
 * each record it either hands it to the copy as unchanged, or settles the pending copy and writes
 * the new bytes. The tests compare the resulting file with an expected text kept in memory and
 * count reads and system copies through the environment. The last two tests check the buffered
 * copy and the seek, which both work on the read position of the backup.
 */
#include "host/record_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "host/record_file.h"
#include "host/records.h"
#include "support/counting_env.h"
#include "support/file_wrapper.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using testing::CountingEnv;
using testing::FileWrapper;
using testing::ReadFile;
using testing::TempDir;
using testing::TestEnv;
using testing::WriteFile;

// The same size and seed give the same bytes, so a failing comparison can be repeated.
std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

// Makes the system's copy into the files it opens go half way, then refuse:
// what the system copied before it refused must count.
class HalfCopyEnv final : public EnvWrapper {
 public:
  explicit HalfCopyEnv(Env* target) : EnvWrapper(target) {}
  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    Code code = target()->Open(path, mode, file);
    // Only a file that did open is wrapped; on failure the code goes back with the caller's
    // pointer as the target left it.
    if (code == kOk) *file = std::make_unique<HalfFile>(std::move(*file));
    return code;
  }

 private:
  class HalfFile final : public FileWrapper {
   public:
    using FileWrapper::FileWrapper;
    Code CopyRange(File& from, uint64_t offset, uint64_t n, uint64_t* copied) override {
      // Half the range is really copied and `copied` says so, yet the answer is a refusal. A
      // caller that ignored `copied` would write that half twice. A real failure keeps its own
      // code.
      Code code = inner().CopyRange(Source(from), offset, n / 2, copied);
      return code == kOk ? kCopyUnsupported : code;
    }
  };
};

class RecordCopyTest : public ::testing::Test {
 protected:
  // `env_` holds a pointer to `test_`, which must therefore be declared first.
  RecordCopyTest() : test_(dir_.path()), env_(&test_) {}

  // Writes a new file from a backup of `records` records as a pass does:
  // the records in `changed` are replaced by bytes of their own, the rest
  // copied, and a record is read only where it changes or the copy wants
  // its bytes. Returns the bytes the new file must hold.
  std::string Pass(Env& env, size_t records, const std::function<bool(size_t)>& changed,
                   int* reads) {
    std::string backup = RandomBytes(records * kExtUserRecordSize, 7);
    WriteFile(dir_ / "USERSPB.BAK", backup);
    std::string want = backup;
    RecordFile bak, out;
    EXPECT_EQ(RecOpen(env, bak, "USERSPB.BAK", kExtUserRecordSize), kOk);
    EXPECT_EQ(RecCreate(env, out, "USERSPB.BBS", kExtUserRecordSize), kOk);
    RecordCopy c;
    ExtUserRecord rec{};
    *reads = 0;
    for (size_t i = 0; i < records; ++i) {
      bool changes = changed(i);
      // The copy is asked before each record, as its answer can change with the length of the run
      // so far.
      bool read = changes || CopyWantsBytes(c);
      if (read) {
        // Records that were not read leave the read position behind, so each read first seeks to
        // its own record.
        EXPECT_EQ(RecSeek(bak, i), kOk);
        EXPECT_EQ(RecRead(bak, rec.data()).status, ReadStatus::kRecord);
        ++*reads;
      }
      if (changes) {
        // The filler is the low byte of the index: record 5000 is 0x1388 and gets 0x88. The
        // expected text below is filled the same way.
        rec.fill(static_cast<uint8_t>(i));
        want.replace(i * rec.size(), rec.size(), std::string(rec.size(), static_cast<char>(i)));
        // The unchanged records before this one may still be pending. They must reach the file
        // before the write, or the changed record would land ahead of them.
        EXPECT_EQ(CopySettle(c, bak, out), kOk);
        EXPECT_EQ(RecWrite(out, rec.data()), kOk);
      } else {
        // Null tells the copy that this record's bytes were not read.
        EXPECT_EQ(CopySame(c, bak, out, read ? rec.data() : nullptr, rec.size()), kOk);
      }
    }
    // A run that reaches the last record has no changed record behind it to settle it, so it is
    // settled here, while both files are still open.
    EXPECT_EQ(CopySettle(c, bak, out), kOk);
    EXPECT_EQ(RecClose(out), kOk);
    EXPECT_EQ(RecClose(bak), kOk);
    return want;
  }

  TempDir dir_;
  TestEnv test_;
  CountingEnv env_;
};

TEST_F(RecordCopyTest, NewFileHoldsTheChangedRecordsAndTheCopiedOnesInOrder) {
  struct Case {
    const char* name;
    size_t records;
    std::function<bool(size_t)> changed;
  };
  // Changes at the very first records, two side by side in the middle, and the very last record,
  // so runs of length zero occur at the start, between changes and at the end.
  const std::set<size_t> few = {0, 1, 2, 5000, 5001, 12000, 19999};
  const Case cases[] = {
      {"nothing changes", 20000, [](size_t) { return false; }},
      {"the last hundred change", 20000, [](size_t i) { return i >= 19900; }},
      {"every tenth changes", 3000, [](size_t i) { return i % 10 == 0; }},
      {"a few spread", 20000, [&](size_t i) { return few.count(i) > 0; }},
      {"one record", 1, [](size_t) { return false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int reads = 0;
    // The count belongs to one case; without the reset a copy from an earlier case would satisfy
    // or spoil the checks below.
    env_.copies = 0;
    std::string want = Pass(env_, c.records, c.changed, &reads);
    EXPECT_TRUE(ReadFile(dir_ / "USERSPB.BBS") == want);
#ifndef _WIN32
    // Windows keeps the buffered copy: there every copy is refused.
    if (c.records >= 20000) {
      // Past the first stretch of a long run the records are not read.
      EXPECT_GT(env_.copies, 0);
      // For 20000 records the limit is 5000 reads, which covers the changed records and the start
      // of each run.
      EXPECT_LT(reads, static_cast<int>(c.records) / 4);
    } else {
      // Runs of nine records, or a single one, are too short to be worth a system copy.
      EXPECT_EQ(env_.copies, 0);
    }
#endif
  }
}

TEST_F(RecordCopyTest, ACopyRefusedHalfWayGoesOnThroughTheBuffers) {
  HalfCopyEnv half(&test_);
  int reads = 0;
  // The two changes leave three long runs, 0 to 2999, 3001 to 14999 and 15001 to 19999, so the
  // refusal is met with output before and after it.
  std::string want = Pass(
      half, 20000, [](size_t i) { return i == 3000 || i == 15000; }, &reads);
  EXPECT_TRUE(ReadFile(dir_ / "USERSPB.BBS") == want);
}

TEST_F(RecordCopyTest, BufferedCopyPutsTheReadPositionBack) {
  const std::string bytes = RandomBytes(50 * kUserRecordSize, 3);
  WriteFile(dir_ / "USERS.BAK", bytes);
  RecordFile bak, out;
  ASSERT_EQ(RecOpen(env_, bak, "USERS.BAK", kUserRecordSize), kOk);
  ASSERT_EQ(RecCreate(env_, out, "USERS.BBS", kUserRecordSize), kOk);
  UserRecord rec{};
  // Twenty reads leave record 20 as the next one, the position the copy has to restore.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(RecRead(bak, rec.data()).status, ReadStatus::kRecord);
  // Bytes from the middle of record 2 to the middle of record 30.
  uint64_t from = 2 * kUserRecordSize + 100, n = 28 * kUserRecordSize;
  // The range starts at byte 2132 and ends before byte 30580, which is 100 bytes into record 30.
  // It lies on both sides of the read position and on no record boundary.
  ASSERT_EQ(RecCopyBuffered(out, bak, from, n), kOk);
  ASSERT_EQ(RecRead(bak, rec.data()).status, ReadStatus::kRecord);
  EXPECT_EQ(RecNext(bak), 21u);
  EXPECT_TRUE(std::string(rec.begin(), rec.end()) ==
              bytes.substr(20 * kUserRecordSize, rec.size()));
  ASSERT_EQ(RecClose(out), kOk);
  EXPECT_TRUE(ReadFile(dir_ / "USERS.BBS") == bytes.substr(from, n));
}

TEST_F(RecordCopyTest, SeekWithinTheBufferReadsNothing) {
  WriteFile(dir_ / "USERS.BAK", RandomBytes(100 * kUserRecordSize, 4));
  RecordFile bak;
  ASSERT_EQ(RecOpen(env_, bak, "USERS.BAK", kUserRecordSize), kOk);
  UserRecord rec{};
  ASSERT_EQ(RecRead(bak, rec.data()).status, ReadStatus::kRecord);
  // The first read has filled the buffer, so from here on the count must stand still.
  int reads = env_.reads;
  ASSERT_EQ(RecSeek(bak, 90), kOk);
  ASSERT_EQ(RecRead(bak, rec.data()).status, ReadStatus::kRecord);
  // The seek also goes backwards: the buffer still holds the records before the current one. After
  // reading record 3 the next is 4.
  ASSERT_EQ(RecSeek(bak, 3), kOk);
  ASSERT_EQ(RecRead(bak, rec.data()).status, ReadStatus::kRecord);
  EXPECT_EQ(env_.reads, reads);
  EXPECT_EQ(RecNext(bak), 4u);
  ASSERT_EQ(RecClose(bak), kOk);
}

}  // namespace
}  // namespace quillet
