#include "host/readers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/host_dirs.h"
#include "host/records.h"
#include "support/counting_env.h"
#include "support/random_bytes.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using testing::CountingEnv;
using testing::RandomBytes;
using testing::RunEndCodeOf;
using testing::TempDir;
using testing::TestEnv;
using testing::WriteFile;

// One of the three lazy readers, seen through a plain byte buffer.
struct ReaderCase {
  const char* fileName;
  bool inUserDir;  // else in the system directory
  size_t recordSize;
  std::function<RecordRead(const HostDirs&, RecordFile&, std::vector<uint8_t>&)> read;
};

template <typename Rec, RecordRead (*Read)(const HostDirs&, RecordFile&, Rec&)>
RecordRead ReadInto(const HostDirs& dirs, RecordFile& rf, std::vector<uint8_t>& out) {
  Rec rec;
  std::copy(out.begin(), out.end(), rec.begin());
  RecordRead r = Read(dirs, rf, rec);
  out.assign(rec.begin(), rec.end());
  return r;
}

// The template reader hands out the record in place; copied out as the
// record readers copy theirs.
RecordRead ViewInto(const HostDirs& dirs, RecordFile& rf, std::vector<uint8_t>& out) {
  const uint8_t* rec = nullptr;
  RecordRead r = ViewTemplateRec(dirs, rf, &rec);
  RecCopyOut(rf, r, rec, out.data());
  return r;
}

const ReaderCase kReaders[] = {
    {"USERS.BBS", true, kUserRecordSize, ReadInto<UserRecord, ReadUserRec>},
    {"USERSPB.BBS", true, kExtUserRecordSize, ReadInto<ExtUserRecord, ReadExtRec>},
    {"TEMPLATE.PB", false, kTemplateRecordSize, ViewInto},
};

// A board with the system directory PB (from PROBOARD) whose CONFIG.PRO
// names the user directory.
class ReadersTest : public ::testing::Test {
 protected:
  ReadersTest() : test_(dir_.path()), env_(&test_), dirs_(env_) {
    test_.environment = {"PATH=/bin", "PROBOARD=PB"};
    SetUserDir("PB\\USERS");
    WriteFile(dir_ / "PB/USERS/USERS.BAK", "");  // the user directory exists
  }

  void SetUserDir(const std::string& dosPath) {
    ConfigRecord c{};
    config::SetUserFilesPath(c, dosPath);
    WriteFile(dir_ / "PB/CONFIG.PRO", std::string(c.begin(), c.end()));
  }
  // Native directory the case's file is looked for in, with the DOS form.
  std::string NativeDir(const ReaderCase& c) const {
    return c.inUserDir ? dir_ / "PB/USERS" : dir_ / "PB";
  }
  std::string DosPath(const ReaderCase& c) const {
    return std::string(c.inUserDir ? "PB\\USERS\\" : "PB\\") + c.fileName;
  }

  TempDir dir_;
  TestEnv test_;
  CountingEnv env_;
  HostDirs dirs_;
};

TEST_F(ReadersTest, FirstReadOpensTheFileAndReadsFromItsFirstRecord) {
  for (const ReaderCase& c : kReaders) {
    SCOPED_TRACE(c.fileName);
    const std::string bytes = RandomBytes(2 * c.recordSize, 11);
    WriteFile(NativeDir(c) + "/" + c.fileName, bytes);
    RecordFile rf;
    std::vector<uint8_t> rec(c.recordSize, 0);

    RecordRead r = c.read(dirs_, rf, rec);
    EXPECT_EQ(r.code, kOk);
    EXPECT_EQ(r.status, ReadStatus::kRecord);
    EXPECT_EQ(env_.lastOpenPath, DosPath(c));
    EXPECT_EQ(env_.lastOpenMode, OpenMode::kReadWrite);
    EXPECT_EQ(std::string(rec.begin(), rec.end()), bytes.substr(0, c.recordSize));
    int opens = env_.opens;

    ASSERT_EQ(c.read(dirs_, rf, rec).status, ReadStatus::kRecord);
    EXPECT_EQ(std::string(rec.begin(), rec.end()), bytes.substr(c.recordSize));
    EXPECT_EQ(env_.opens, opens) << "an open handle is only read";

    // The end: nothing reported, the buffer as it was.
    r = c.read(dirs_, rf, rec);
    EXPECT_EQ(r.code, kOk);
    EXPECT_EQ(r.status, ReadStatus::kEnd);
    EXPECT_EQ(std::string(rec.begin(), rec.end()), bytes.substr(c.recordSize));

    // Closed again, the next read starts over at the first record.
    ASSERT_EQ(RecClose(rf), kOk);
    ASSERT_EQ(c.read(dirs_, rf, rec).status, ReadStatus::kRecord);
    EXPECT_EQ(std::string(rec.begin(), rec.end()), bytes.substr(0, c.recordSize));
    RecClose(rf);
  }
}

// Nothing is cached: the directory is looked up again at every open, from
// the environment or from CONFIG.PRO.
TEST_F(ReadersTest, EveryOpenLooksTheDirectoryUpAgain) {
  for (const ReaderCase& c : kReaders) {
    SCOPED_TRACE(c.fileName);
    SetUserDir("PB\\USERS");
    test_.environment = {"PROBOARD=PB"};
    const std::string first = RandomBytes(c.recordSize, 21);
    const std::string second = RandomBytes(c.recordSize, 22);
    WriteFile(NativeDir(c) + "/" + c.fileName, first);
    if (c.inUserDir) {
      WriteFile(dir_ / "PB/OTHER/" + c.fileName, second);
    } else {
      WriteFile(dir_ / "PB2/" + c.fileName, second);
      WriteFile(dir_ / "PB2/CONFIG.PRO", testing::ReadFile(dir_ / "PB/CONFIG.PRO"));
    }

    RecordFile rf;
    std::vector<uint8_t> rec(c.recordSize, 0);
    ASSERT_EQ(c.read(dirs_, rf, rec).status, ReadStatus::kRecord);
    EXPECT_EQ(std::string(rec.begin(), rec.end()), first);
    ASSERT_EQ(RecClose(rf), kOk);

    if (c.inUserDir) {
      SetUserDir("PB\\OTHER");
    } else {
      test_.environment = {"PROBOARD=PB2"};
    }
    ASSERT_EQ(c.read(dirs_, rf, rec).status, ReadStatus::kRecord);
    EXPECT_EQ(std::string(rec.begin(), rec.end()), second);
    RecClose(rf);
  }
}

// The user-file readers of a pass: they open in the directory they are
// handed, whatever CONFIG.PRO names, and read no CONFIG.PRO to find it.
TEST_F(ReadersTest, ReadersHandedTheUserDirectoryOpenThereAlone) {
  struct UserReader {
    const char* fileName;
    size_t recordSize;
    std::function<RecordRead(Env&, const std::string&, RecordFile&, std::vector<uint8_t>&)> read;
  };
  const UserReader readers[] = {
      {"USERS.BBS", kUserRecordSize,
       [](Env& env, const std::string& dir, RecordFile& rf, std::vector<uint8_t>& out) {
         UserRecord rec{};
         RecordRead r = ReadUserRec(env, dir, rf, rec);
         out.assign(rec.begin(), rec.end());
         return r;
       }},
      {"USERSPB.BBS", kExtUserRecordSize,
       [](Env& env, const std::string& dir, RecordFile& rf, std::vector<uint8_t>& out) {
         ExtUserRecord rec{};
         RecordRead r = ReadExtRec(env, dir, rf, rec);
         out.assign(rec.begin(), rec.end());
         return r;
       }},
  };
  for (const UserReader& c : readers) {
    SCOPED_TRACE(c.fileName);
    const std::string handed = RandomBytes(c.recordSize, 51);
    WriteFile(dir_ / "PB/USERS/" + c.fileName, handed);
    WriteFile(dir_ / "PB/OTHER/" + c.fileName, RandomBytes(c.recordSize, 52));
    SetUserDir("PB\\OTHER");
    int opens = env_.opens;

    RecordFile rf;
    std::vector<uint8_t> rec;
    ASSERT_EQ(c.read(env_, "PB\\USERS\\", rf, rec).status, ReadStatus::kRecord);
    EXPECT_EQ(std::string(rec.begin(), rec.end()), handed);
    EXPECT_EQ(env_.lastOpenPath, std::string("PB\\USERS\\") + c.fileName);
    EXPECT_EQ(env_.opens, opens + 1) << "CONFIG.PRO is not read";
    RecClose(rf);
    SetUserDir("PB\\USERS");
  }
}

TEST_F(ReadersTest, MissingFileEndsTheRunWithCode2) {
  for (const ReaderCase& c : kReaders) {
    SCOPED_TRACE(c.fileName);
    RecordFile rf;
    std::vector<uint8_t> rec(c.recordSize, 0);
    EXPECT_EQ(RunEndCodeOf([&] { c.read(dirs_, rf, rec); }), kFileNotFound);
  }
}

// A read that fails is fatal with its code: dropping it would leave the
// previous record in the buffer, to be written a second time.
TEST_F(ReadersTest, ReadFailureEndsTheRunWithItsCode) {
  for (const ReaderCase& c : kReaders) {
    SCOPED_TRACE(c.fileName);
    WriteFile(NativeDir(c) + "/" + c.fileName, RandomBytes(3 * c.recordSize, 31));
    env_.faultPath = c.fileName;
    env_.failReadNo = 1;
    RecordFile rf;
    std::vector<uint8_t> rec(c.recordSize, 0);
    EXPECT_EQ(RunEndCodeOf([&] { c.read(dirs_, rf, rec); }), kDiskReadError);
    if (RecIsOpen(rf)) RecClose(rf);
  }
}

TEST_F(ReadersTest, TrailingPartRecordIsReportedNotFatal) {
  for (const ReaderCase& c : kReaders) {
    SCOPED_TRACE(c.fileName);
    const std::string bytes = RandomBytes(c.recordSize + 10, 41);
    WriteFile(NativeDir(c) + "/" + c.fileName, bytes);
    RecordFile rf;
    std::vector<uint8_t> rec(c.recordSize, 0);
    ASSERT_EQ(c.read(dirs_, rf, rec).status, ReadStatus::kRecord);
    RecordRead r{};
    EXPECT_EQ(RunEndCodeOf([&] { r = c.read(dirs_, rf, rec); }), -1);
    EXPECT_EQ(r.code, kOk);
    EXPECT_EQ(r.status, ReadStatus::kPart);
    EXPECT_EQ(r.partBytes, 10u);
    EXPECT_EQ(std::string(rec.begin(), rec.begin() + 10), bytes.substr(c.recordSize));
    RecClose(rf);
  }
}

}  // namespace
}  // namespace quillet
