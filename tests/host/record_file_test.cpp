/*
 * Checks the buffered record file: opening and creating, reading and writing whole records,
 * fragments at the end, and the codes that failures return. The files live in a temporary
 * directory and are reached through an environment that counts calls and can be told to fail a
 * given read, write or close. Output rests in a buffer until a flush, a sync or a close hands it
 * over, so the tests look at a written file only after one of these. Reads report a code for
 * failure and, apart from it, a status that tells a record, a part record and the end from each
 * other.
 */
#include "host/record_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/records.h"
#include "support/counting_env.h"
#include "support/random_bytes.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using testing::CountingEnv;
using testing::RandomBytes;
using testing::ReadFile;
using testing::TempDir;
using testing::TestEnv;
using testing::WriteFile;

class RecordFileTest : public ::testing::Test {
 protected:
  // `env_` keeps a pointer to `test_`, and `test_` takes its path from `dir_`, so the order of the
  // members matters.
  RecordFileTest() : test_(dir_.path()), env_(&test_) {}

  TempDir dir_;
  TestEnv test_;
  CountingEnv env_;
};

TEST_F(RecordFileTest, CopiesManyRecordsByteForByteWithFewSystemCalls) {
  constexpr size_t kRecords = 10000;
  const std::string original = RandomBytes(kRecords * kUserRecordSize, 1);
  WriteFile(dir_ / "USERS.BAK", original);

  RecordFile in, out;
  ASSERT_EQ(RecOpen(env_, in, "USERS.BAK", kUserRecordSize), kOk);
  ASSERT_EQ(RecCreate(env_, out, "USERS.BBS", kUserRecordSize), kOk);
  EXPECT_EQ(env_.lastOpenMode, OpenMode::kCreate);
  // Counting starts after both files are open, so only the calls of the copy itself are measured.
  env_.reads = env_.writes = 0;

  UserRecord rec{};
  size_t copied = 0;
  bool atEnd = false;
  for (;;) {
    // The end is asked for before each read, so each read in this loop must give a whole record.
    ASSERT_EQ(RecAtEnd(in, &atEnd), kOk);
    if (atEnd) break;
    RecordRead r = RecRead(in, rec.data());
    ASSERT_EQ(r.code, kOk);
    ASSERT_EQ(r.status, ReadStatus::kRecord) << "record " << copied;
    ASSERT_EQ(RecWrite(out, rec.data()), kOk);
    ++copied;
  }
  EXPECT_EQ(copied, kRecords);
  EXPECT_EQ(RecNext(in), kRecords);
  EXPECT_EQ(RecNext(out), kRecords);
  // The last records may still be in the buffer; the file is complete only after this close.
  ASSERT_EQ(RecClose(out), kOk);
  ASSERT_EQ(RecClose(in), kOk);

  EXPECT_TRUE(ReadFile(dir_ / "USERS.BBS") == original);
  // About 10 MB went each way; one call per record would be 10,000.
  EXPECT_LT(env_.reads, 100);
  // 10,000 records of 1016 bytes are 10,160,000 bytes, so fewer than 100 calls means more than 100
  // KB a call on average.
  EXPECT_LT(env_.writes, 100);
}

TEST_F(RecordFileTest, OpenAsksForReadAndWriteAccess) {
  WriteFile(dir_ / "T.PB", std::string(kTemplateRecordSize, 'x'));
  RecordFile rf;
  ASSERT_EQ(RecOpen(env_, rf, "T.PB", kTemplateRecordSize), kOk);
  EXPECT_EQ(env_.lastOpenMode, OpenMode::kReadWrite);
  EXPECT_TRUE(RecIsOpen(rf));
  EXPECT_EQ(RecClose(rf), kOk);
}

TEST_F(RecordFileTest, OpenOfMissingFileFailsAndLeavesHandleClosed) {
  RecordFile rf;
  EXPECT_EQ(RecOpen(env_, rf, "NOWHERE.BBS", kUserRecordSize), kFileNotFound);
  EXPECT_FALSE(RecIsOpen(rf));
  uint8_t rec[16] = {};
  // A failed open leaves the handle in the same state as one never opened, so a read answers with
  // a code and does not touch a file.
  EXPECT_EQ(RecRead(rf, rec).code, kFileNotOpen);
}

// A file of two whole records and a fragment: the fragment is reported as a
// part record, copied to the front of the buffer, and then the end follows.
TEST_F(RecordFileTest, TrailingPartRecordIsReportedWithItsBytes) {
  const size_t size = kTemplateRecordSize;
  // Two records of 286 bytes and 100 more make 672 bytes.
  const std::string bytes = RandomBytes(2 * size + 100, 2);
  WriteFile(dir_ / "T.PB", bytes);
  RecordFile rf;
  ASSERT_EQ(RecOpen(env_, rf, "T.PB", size), kOk);

  TemplateRecord rec{};
  for (int i = 0; i < 2; ++i) {
    RecordRead r = RecRead(rf, rec.data());
    ASSERT_EQ(r.status, ReadStatus::kRecord);
    EXPECT_EQ(std::string(rec.begin(), rec.end()), bytes.substr(i * size, size));
  }
  // The flag starts at the opposite of the expected value, so a call that returned kOk without
  // setting it would be noticed.
  bool atEnd = true;
  ASSERT_EQ(RecAtEnd(rf, &atEnd), kOk);
  // The fragment still counts as something to read: the end is not reached until it has been
  // handed out.
  EXPECT_FALSE(atEnd);

  // A filler shows which bytes the read touches: the first 100 must change and the other 186 must
  // stay.
  rec.fill(0xEE);
  RecordRead part = RecRead(rf, rec.data());
  EXPECT_EQ(part.code, kOk);
  EXPECT_EQ(part.status, ReadStatus::kPart);
  EXPECT_EQ(part.partBytes, 100u);
  EXPECT_EQ(std::string(rec.begin(), rec.begin() + 100), bytes.substr(2 * size));
  for (size_t i = 100; i < size; ++i) ASSERT_EQ(rec[i], 0xEE) << "byte " << i;
  ASSERT_EQ(RecAtEnd(rf, &atEnd), kOk);
  EXPECT_TRUE(atEnd);

  // A second filler proves that a read at the end writes nothing at all, not even the fragment
  // again.
  rec.fill(0x55);
  RecordRead end = RecRead(rf, rec.data());
  EXPECT_EQ(end.code, kOk);
  EXPECT_EQ(end.status, ReadStatus::kEnd);
  for (uint8_t b : rec) ASSERT_EQ(b, 0x55);
  EXPECT_EQ(RecClose(rf), kOk);
}

TEST_F(RecordFileTest, EmptyFileIsAtEndAndReadsLeaveTheBufferAlone) {
  WriteFile(dir_ / "USERS.BAK", "");
  RecordFile rf;
  ASSERT_EQ(RecOpen(env_, rf, "USERS.BAK", kUserRecordSize), kOk);
  bool atEnd = false;
  ASSERT_EQ(RecAtEnd(rf, &atEnd), kOk);
  EXPECT_TRUE(atEnd);
  UserRecord rec;
  // The end is a status with the code kOk, so a caller that ignores the status would take this old
  // content for a record.
  rec.fill(0x42);
  RecordRead r = RecRead(rf, rec.data());
  EXPECT_EQ(r.code, kOk);
  EXPECT_EQ(r.status, ReadStatus::kEnd);
  for (uint8_t b : rec) ASSERT_EQ(b, 0x42);
  EXPECT_EQ(RecClose(rf), kOk);
}

TEST_F(RecordFileTest, EveryOperationOnAHandleNotOpenGives103) {
  RecordFile rf;
  uint8_t rec[8] = {};
  bool atEnd = false;
  // The same checks run on a handle that was never opened and on one closed again, as both must
  // behave alike. Closing twice is reported too and not passed over.
  auto check = [&](const char* when) {
    EXPECT_EQ(RecRead(rf, rec).code, kFileNotOpen) << when;
    EXPECT_EQ(RecWrite(rf, rec), kFileNotOpen) << when;
    EXPECT_EQ(RecWriteBytes(rf, rec, 3), kFileNotOpen) << when;
    EXPECT_EQ(RecAtEnd(rf, &atEnd), kFileNotOpen) << when;
    EXPECT_EQ(RecFlush(rf), kFileNotOpen) << when;
    EXPECT_EQ(RecSync(rf), kFileNotOpen) << when;
    EXPECT_EQ(RecClose(rf), kFileNotOpen) << when;
  };
  check("never opened");
  WriteFile(dir_ / "X.DAT", std::string(16, 'a'));
  // The open has to succeed first, so that the second round really meets a handle with a past.
  ASSERT_EQ(RecOpen(env_, rf, "X.DAT", sizeof rec), kOk);
  ASSERT_EQ(RecClose(rf), kOk);
  EXPECT_FALSE(RecIsOpen(rf));
  check("after close");
}

TEST_F(RecordFileTest, ReopenAfterCloseStartsAtTheFirstRecord) {
  WriteFile(dir_ / "X.DAT", "0123456789");
  RecordFile rf;
  uint8_t rec[5] = {};
  ASSERT_EQ(RecOpen(env_, rf, "X.DAT", 5), kOk);
  ASSERT_EQ(RecRead(rf, rec).status, ReadStatus::kRecord);
  // The second read takes the handle to the end of the ten bytes, so a position kept over the
  // close would show in the read after the reopen.
  ASSERT_EQ(RecRead(rf, rec).status, ReadStatus::kRecord);
  EXPECT_EQ(std::string(rec, rec + 5), "56789");
  ASSERT_EQ(RecClose(rf), kOk);
  ASSERT_EQ(RecOpen(env_, rf, "X.DAT", 5), kOk);
  ASSERT_EQ(RecRead(rf, rec).status, ReadStatus::kRecord);
  EXPECT_EQ(std::string(rec, rec + 5), "01234");
  EXPECT_EQ(RecClose(rf), kOk);
}

// Records and then a fragment: the new file is their exact concatenation,
// and a flush hands everything written so far to the system.
TEST_F(RecordFileTest, WrittenRecordsAndFragmentReachTheFileOnFlush) {
  RecordFile rf;
  ASSERT_EQ(RecCreate(env_, rf, "NEW.BBS", kExtUserRecordSize), kOk);
  const std::string a = RandomBytes(kExtUserRecordSize, 3);
  const std::string b = RandomBytes(kExtUserRecordSize, 4);
  const std::string tail = RandomBytes(77, 5);
  // The pointer is valid only as long as the string it comes from, which is why the strings are
  // named variables.
  auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
  ASSERT_EQ(RecWrite(rf, bytes(a)), kOk);
  ASSERT_EQ(RecWrite(rf, bytes(b)), kOk);
  // The file is read while the handle is still open, so only the flush can have brought the
  // records there.
  ASSERT_EQ(RecFlush(rf), kOk);
  EXPECT_TRUE(ReadFile(dir_ / "NEW.BBS") == a + b);
  // The fragment is 77 bytes, shorter than a record, and so goes through the call that takes a
  // length.
  ASSERT_EQ(RecWriteBytes(rf, bytes(tail), tail.size()), kOk);
  // Sync must hand over the buffer as well; without that the fragment would still be missing from
  // the next comparison.
  ASSERT_EQ(RecSync(rf), kOk);
  EXPECT_TRUE(ReadFile(dir_ / "NEW.BBS") == a + b + tail);
  ASSERT_EQ(RecClose(rf), kOk);
  // Close must not add anything, as the buffer was already handed over.
  EXPECT_TRUE(ReadFile(dir_ / "NEW.BBS") == a + b + tail);
}

TEST_F(RecordFileTest, CreateTruncatesAnExistingFile) {
  // The old text is longer than the new record: without truncation the file would read
  // "abcdcontents".
  WriteFile(dir_ / "NEW.BBS", "old contents");
  RecordFile rf;
  ASSERT_EQ(RecCreate(env_, rf, "NEW.BBS", 4), kOk);
  ASSERT_EQ(RecWrite(rf, reinterpret_cast<const uint8_t*>("abcd")), kOk);
  ASSERT_EQ(RecClose(rf), kOk);
  EXPECT_EQ(ReadFile(dir_ / "NEW.BBS"), "abcd");
}

TEST_F(RecordFileTest, ReadFailureCarriesItsCode) {
  WriteFile(dir_ / "USERS.BAK", RandomBytes(3 * kUserRecordSize, 6));
  env_.faultPath = "USERS.BAK";
  env_.failReadNo = 1;
  RecordFile rf;
  // The fault concerns the first read, so the open still succeeds and the code must come from
  // RecRead.
  ASSERT_EQ(RecOpen(env_, rf, "USERS.BAK", kUserRecordSize), kOk);
  UserRecord rec{};
  EXPECT_EQ(RecRead(rf, rec.data()).code, kDiskReadError);
  // A failed read does not spoil the handle: it can still be closed, and the close does not repeat
  // the read's code.
  EXPECT_EQ(RecClose(rf), kOk);
}

// A failed write is reported by the operation that hands the buffer over, and
// close still releases the file.
TEST_F(RecordFileTest, WriteFailureIsReportedAndCloseReleasesTheFile) {
  env_.faultPath = "NEW.BBS";
  env_.failWriteNo = 1;
  RecordFile rf;
  ASSERT_EQ(RecCreate(env_, rf, "NEW.BBS", kUserRecordSize), kOk);
  UserRecord rec{};
  // The record only goes into the buffer here, so this write cannot know of the fault yet; the
  // close is the first to meet it.
  ASSERT_EQ(RecWrite(rf, rec.data()), kOk);
  EXPECT_EQ(RecClose(rf), kDiskWriteError);
  EXPECT_FALSE(RecIsOpen(rf));
  // The underlying file was closed once although the write before it failed, so no handle is left
  // behind.
  EXPECT_EQ(env_.closes, 1);
}

TEST_F(RecordFileTest, OutputThatFailedPartWayIsNotWrittenAgain) {
  // The system took half the bytes, then failed: the close that follows
  // must not hand the same output over a second time.
  env_.faultPath = "NEW.BBS";
  env_.failWriteNo = 1;
  env_.tornWrite = true;
  RecordFile rf;
  ASSERT_EQ(RecCreate(env_, rf, "NEW.BBS", 4), kOk);
  ASSERT_EQ(RecWrite(rf, reinterpret_cast<const uint8_t*>("abcd")), kOk);
  // Of "abcd" the first two bytes reach the file before the failure.
  EXPECT_EQ(RecFlush(rf), kDiskWriteError);
  // The flush has already reported the error and given up the buffer. A close that tried again
  // would leave more than "ab" in the file.
  EXPECT_EQ(RecClose(rf), kOk);
  EXPECT_EQ(ReadFile(dir_ / "NEW.BBS"), "ab");
}

TEST_F(RecordFileTest, CloseFailureIsReported) {
  WriteFile(dir_ / "X.DAT", "abcd");
  env_.faultPath = "X.DAT";
  env_.closeCode = kInvalidHandle;
  RecordFile rf;
  ASSERT_EQ(RecOpen(env_, rf, "X.DAT", 4), kOk);
  // The code of the system's close is passed on, yet the handle counts as closed, so nobody is led
  // to close it again.
  EXPECT_EQ(RecClose(rf), kInvalidHandle);
  EXPECT_FALSE(RecIsOpen(rf));
}

// A file cut shorter after it was opened must not leave a loop over "not at
// the end yet" reading nothing forever.
TEST_F(RecordFileTest, FileCutAfterOpenEndsAtItsRealEnd) {
  WriteFile(dir_ / "USERS.BAK", RandomBytes(3 * kUserRecordSize, 7));
  RecordFile rf;
  ASSERT_EQ(RecOpen(env_, rf, "USERS.BAK", kUserRecordSize), kOk);
  // The file had three records when it was opened and has one now, so a size remembered from the
  // open would be wrong by two records.
  WriteFile(dir_ / "USERS.BAK", RandomBytes(kUserRecordSize, 8));
  UserRecord rec{};
  EXPECT_EQ(RecRead(rf, rec.data()).status, ReadStatus::kRecord);
  // The read finds nothing where record 1 was and reports the end. From then on RecAtEnd must
  // agree, or a loop that waits for it would not stop.
  EXPECT_EQ(RecRead(rf, rec.data()).status, ReadStatus::kEnd);
  bool atEnd = false;
  ASSERT_EQ(RecAtEnd(rf, &atEnd), kOk);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(RecClose(rf), kOk);
}

// A record read and written back unchanged is the same record, also in the
// bytes behind a text field's current length.
TEST_F(RecordFileTest, RecordWrittenBackUnchangedIsByteIdentical) {
  UserRecord original;
  // The pattern gives neighbouring bytes different values, such as 31 in byte 4 and 38 in byte 5,
  // so bytes that were cleared or moved would show.
  for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<uint8_t>(i * 7 + 3);
  user::SetName(original, "Ann");       // bytes 4.. of the name field keep their values
  user::SetComment(original, "short");  // as do the bytes behind the comment
  WriteFile(dir_ / "USERS.BAK", std::string(original.begin(), original.end()));

  RecordFile in, out;
  ASSERT_EQ(RecOpen(env_, in, "USERS.BAK", kUserRecordSize), kOk);
  ASSERT_EQ(RecCreate(env_, out, "USERS.BBS", kUserRecordSize), kOk);
  UserRecord rec{};
  ASSERT_EQ(RecRead(in, rec.data()).status, ReadStatus::kRecord);
  EXPECT_EQ(user::Name(rec), "Ann");
  EXPECT_EQ(user::Comment(rec), "short");
  ASSERT_EQ(RecWrite(out, rec.data()), kOk);
  ASSERT_EQ(RecClose(out), kOk);
  ASSERT_EQ(RecClose(in), kOk);
  // The whole record is compared, since the getters above stop at the current length of each text.
  EXPECT_TRUE(ReadFile(dir_ / "USERS.BBS") == std::string(original.begin(), original.end()));
}

}  // namespace
}  // namespace quillet
