// Reading, writing, cutting, closing, renaming, deleting and syncing: the
// same answers from the file layer of every platform.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dos_path_helpers.h"
#include "platform/env.h"
#include "support/temp_env_test.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using platform_tests::OnDrive;
using testing::FileExists;
using testing::ReadFile;
using testing::WriteFile;

class FileTest : public testing::TempEnvTest {};

TEST_F(FileTest, CreateTruncatesAppendWritesAtTheEnd) {
  WriteFile(root / "LOG.TXT", "0123456789");
  std::unique_ptr<File> file;
  ASSERT_EQ(env.Open("LOG.TXT", OpenMode::kCreate, &file), kOk);
  uint64_t size = 99;
  ASSERT_EQ(file->Size(&size), kOk);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(file->Write("abc", 3), kOk);
  ASSERT_EQ(file->Close(), kOk);

  ASSERT_EQ(env.Open("LOG.TXT", OpenMode::kAppend, &file), kOk);
  ASSERT_EQ(file->Seek(0), kOk);
  ASSERT_EQ(file->Write("de", 2), kOk);
  ASSERT_EQ(file->Seek(0), kOk);
  char buf[8] = {};
  size_t got = 0;
  ASSERT_EQ(file->Read(buf, sizeof buf, &got), kOk);
  EXPECT_EQ(std::string(buf, got), "abcde");
  ASSERT_EQ(file->Close(), kOk);
  EXPECT_EQ(ReadFile(root / "LOG.TXT"), "abcde");

  // The log cuts its own end in append mode: read to the end, the position
  // is past the cut, and the next write goes to the new end.
  ASSERT_EQ(env.Open("LOG.TXT", OpenMode::kAppend, &file), kOk);
  ASSERT_EQ(file->Read(buf, sizeof buf, &got), kOk);
  EXPECT_EQ(std::string(buf, got), "abcde");
  ASSERT_EQ(file->Truncate(4), kOk);
  ASSERT_EQ(file->Write("!", 1), kOk);
  ASSERT_EQ(file->Close(), kOk);
  EXPECT_EQ(ReadFile(root / "LOG.TXT"), "abcd!");
}

// Two runs sharing one log: the first creates it, the second opens it while
// the first still writes. Every write lands at the end the file has then,
// so neither overwrites the other's lines, whoever created the file.
TEST_F(FileTest, TwoAppendersOfOneFileKeepEachOthersWrites) {
  std::unique_ptr<File> first, second;
  ASSERT_EQ(env.Open("SHARED.LOG", OpenMode::kAppendCreate, &first), kOk);
  ASSERT_EQ(first->Write("first 1\r\n", 9), kOk);
  ASSERT_EQ(env.Open("shared.log", OpenMode::kAppendCreate, &second), kOk);
  ASSERT_EQ(second->Write("second 1\r\n", 10), kOk);
  ASSERT_EQ(first->Write("first 2\r\n", 9), kOk);
  ASSERT_EQ(second->Write("second 2\r\n", 10), kOk);
  ASSERT_EQ(second->Close(), kOk);
  ASSERT_EQ(first->Write("first 3\r\n", 9), kOk);
  ASSERT_EQ(first->Close(), kOk);
  EXPECT_EQ(ReadFile(root / "SHARED.LOG"),
            "first 1\r\nsecond 1\r\nfirst 2\r\nsecond 2\r\nfirst 3\r\n");
}

// The same, with both writing at once: no line lands on another's place
// or is split by another, also where the file system does not make the
// end and the write one step by itself (Wine's).
TEST_F(FileTest, AppendersWritingAtOnceLoseNoLine) {
  constexpr int kLines = 5000;
  constexpr size_t kLineSize = 64;
  auto writeLines = [this](char mark, Code* result) {
    std::unique_ptr<File> file;
    *result = env.Open("SHARED.LOG", OpenMode::kAppendCreate, &file);
    std::string line(kLineSize - 2, mark);
    line += "\r\n";
    for (int i = 0; i < kLines && *result == kOk; ++i) {
      *result = file->Write(line.data(), line.size());
    }
    if (*result == kOk) *result = file->Close();
  };
  Code results[2] = {kOk, kOk};
  std::thread a(writeLines, 'a', &results[0]);
  std::thread b(writeLines, 'b', &results[1]);
  a.join();
  b.join();
  ASSERT_EQ(results[0], kOk);
  ASSERT_EQ(results[1], kOk);
  std::string log = ReadFile(root / "SHARED.LOG");
  ASSERT_EQ(log.size(), 2 * kLines * kLineSize);
  int counts[2] = {0, 0};
  for (size_t at = 0; at < log.size(); at += kLineSize) {
    std::string_view line(log.data() + at, kLineSize);
    char mark = line[0];
    ASSERT_TRUE((mark == 'a' || mark == 'b') && line == std::string(kLineSize - 2, mark) + "\r\n")
        << "the line at " << at << " is not whole";
    ++counts[mark - 'a'];
  }
  EXPECT_EQ(counts[0], kLines);
  EXPECT_EQ(counts[1], kLines);
}

TEST_F(FileTest, ReadWriteSeekSizeTruncate) {
  struct Case {
    const char* afterCut;  // written right after the cut
    const char* bytes;     // the file at the end
  };
  const Case cases[] = {
      {"", "01XY4"},
      // Cutting leaves the position where it was, as ftruncate does.
      {"Z", "01XYZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("written after the cut: \"") + c.afterCut + "\"");
    WriteFile(root / "R.DAT", "0123456789");
    std::unique_ptr<File> file;
    ASSERT_EQ(env.Open("R.DAT", OpenMode::kReadWrite, &file), kOk);
    char buf[16];
    size_t got = 0;
    ASSERT_EQ(file->Seek(6), kOk);
    ASSERT_EQ(file->Read(buf, 8, &got), kOk);
    EXPECT_EQ(std::string(buf, got), "6789");
    ASSERT_EQ(file->Read(buf, 8, &got), kOk);
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(file->Seek(2), kOk);
    ASSERT_EQ(file->Write("XY", 2), kOk);
    ASSERT_EQ(file->Truncate(5), kOk);
    const std::string after = c.afterCut;
    if (!after.empty()) {
      ASSERT_EQ(file->Write(after.data(), after.size()), kOk);
    }
    uint64_t size = 0;
    ASSERT_EQ(file->Size(&size), kOk);
    EXPECT_EQ(size, 5u);
    ASSERT_EQ(file->Sync(), kOk);
    ASSERT_EQ(file->Close(), kOk);
    EXPECT_EQ(ReadFile(root / "R.DAT"), c.bytes);
  }
}

// A handle opened for reading refuses writes as the wrong handle; a closed
// handle, whatever its mode, answers every call with "file not open".
TEST_F(FileTest, ClosedAndReadOnlyHandles) {
  struct Case {
    OpenMode mode;
    Code write;         // a write of "y" while it is open
    const char* bytes;  // the file at the end (it held "x")
  };
  const Case cases[] = {
      {OpenMode::kReadOnly, kInvalidHandle, "x"},
      {OpenMode::kReadWrite, kOk, "y"},
      {OpenMode::kAppend, kOk, "xy"},
      {OpenMode::kCreate, kOk, "y"},
      {OpenMode::kAppendCreate, kOk, "xy"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = std::string("C").append(std::to_string(++n)) + ".DAT";
    SCOPED_TRACE(name + " mode " + std::to_string(static_cast<int>(c.mode)));
    WriteFile(root / name, "x");
    std::unique_ptr<File> file;
    ASSERT_EQ(env.Open(name, c.mode, &file), kOk);
    EXPECT_EQ(file->Write("y", 1), c.write);
    // A read-only handle has nothing to hand to the disk, and no failure either.
    EXPECT_EQ(file->Sync(), kOk);
    ASSERT_EQ(file->Close(), kOk);
    char ch;
    size_t got = 0;
    uint64_t size = 0;
    EXPECT_EQ(file->Close(), kFileNotOpen);
    EXPECT_EQ(file->Read(&ch, 1, &got), kFileNotOpen);
    EXPECT_EQ(file->Write(&ch, 1), kFileNotOpen);
    EXPECT_EQ(file->Seek(0), kFileNotOpen);
    EXPECT_EQ(file->Size(&size), kFileNotOpen);
    EXPECT_EQ(file->Truncate(0), kFileNotOpen);
    EXPECT_EQ(file->Sync(), kFileNotOpen);
    EXPECT_EQ(ReadFile(root / name), c.bytes);
  }
}

TEST_F(FileTest, RenameAndDelete) {
  WriteFile(root / "A.TXT", "a");
  WriteFile(root / "B.TXT", "b");
  WriteFile(root / "D/IN.TXT", "in");
  struct Refused {
    const char* from;
    const char* to;
    Code code;
  };
  const Refused refused[] = {
      {"A.TXT", "B.TXT", kAccessDenied},
      {"A.TXT", "D", kAccessDenied},
      {"A.TXT", "A.TXT", kAccessDenied},
      // Another spelling of its own name: to DOS the name exists.
      {"A.TXT", "a.txt", kAccessDenied},
      {"NONE.TXT", "C.TXT", kFileNotFound},
      // The missing source is told before the existing target.
      {"NONE.TXT", "B.TXT", kFileNotFound},
      {"NODIR\\A.TXT", "B.TXT", kPathNotFound},
      {"NODIR\\A.TXT", "C.TXT", kPathNotFound},
      {"A.TXT", "NODIR\\C.TXT", kPathNotFound},
  };
  for (const Refused& c : refused) {
    EXPECT_EQ(env.Rename(c.from, c.to), c.code) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(ReadFile(root / "A.TXT"), "a");
  EXPECT_EQ(ReadFile(root / "B.TXT"), "b");

  // Moved into D and deleted there, by any separator and spelling.
  struct Moved {
    const char* from;
    const char* to;
    const char* deleted;
  };
  const Moved moves[] = {
      {"A.TXT", "D\\C.TXT", "D\\C.TXT"},
      {"a.txt", "D/C.TXT", "D\\c.txt"},
  };
  for (const Moved& c : moves) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to + ", deleted as " + c.deleted);
    WriteFile(root / "A.TXT", "a");
    ASSERT_EQ(env.Rename(c.from, c.to), kOk);
    EXPECT_FALSE(FileExists(root / "A.TXT"));
    EXPECT_EQ(ReadFile(root / "D/C.TXT"), "a");

    EXPECT_EQ(env.Delete(c.deleted), kOk);
    EXPECT_FALSE(FileExists(root / "D/C.TXT"));
    EXPECT_EQ(env.Delete("D\\C.TXT"), kFileNotFound);
  }
  EXPECT_EQ(env.Delete("NODIR\\C.TXT"), kPathNotFound);
  EXPECT_EQ(env.Delete("D"), kAccessDenied);
}

// The undo's step: the backup takes the live name, whatever stood there,
// in the spelling the live file has.
TEST_F(FileTest, ReplaceTakesTheNameWhateverStandsThere) {
  struct Case {
    const char* before;  // the target's spelling on disk, or none
    const char* to;      // the name asked for
    const char* after;   // the one spelling of the target afterwards
  };
  const Case cases[] = {
      {"B.TXT", "B.TXT", "B.TXT"},
      {nullptr, "B.TXT", "B.TXT"},
      {"b.txt", "B.TXT", nullptr},  // a case variant stands: either spelling, one name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before ? c.before : "(none)") + " <- A.TXT as " + c.to);
    WriteFile(root / "A.TXT", "new");
    if (c.before != nullptr) WriteFile(root / c.before, "old");
    WriteFile(root / "D/IN.TXT", "in");
    ASSERT_EQ(env.Replace("A.TXT", c.to), kOk);
    EXPECT_FALSE(FileExists(root / "A.TXT"));
    std::vector<std::string> names;
    ASSERT_EQ(env.Spellings("B.TXT", &names), kOk);
    ASSERT_EQ(names.size(), 1u);
#ifndef _WIN32
    // POSIX names the file as the path layer resolved it.
    if (c.before != nullptr) {
      EXPECT_EQ(names[0], c.before);
    }
#endif
    if (c.after != nullptr) {
      EXPECT_EQ(names[0], c.after);
    }
    EXPECT_EQ(ReadFile(root / names[0]), "new");
    ASSERT_EQ(env.Delete("B.TXT"), kOk);
  }

  WriteFile(root / "B.TXT", "b");
  struct Refused {
    const char* from;
    const char* to;
    Code code;
  };
  const Refused refused[] = {
      {"NONE.TXT", "B.TXT", kFileNotFound},
      {"NODIR\\A.TXT", "B.TXT", kPathNotFound},
      {"B.TXT", "NODIR\\B.TXT", kPathNotFound},
      {"B.TXT", "D", kAccessDenied},  // no file replaces a directory
  };
  for (const Refused& c : refused) {
    EXPECT_EQ(env.Replace(c.from, c.to), c.code) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(ReadFile(root / "B.TXT"), "b");
  EXPECT_EQ(ReadFile(root / "D/IN.TXT"), "in");
}

// A second name of a file: the same file under both names, no copy; an
// existing name is never taken. What a pass compares to know a file is the
// one it read: a write changes its length and times, a second name only its
// change time, a rename neither its identity nor its data's time.
TEST_F(FileTest, LinkGivesASecondNameAndTheStampTellsWhatChanged) {
  WriteFile(root / "A.TXT", "data");
  WriteFile(root / "C.TXT", "other");
  std::unique_ptr<File> file;
  ASSERT_EQ(env.Open("A.TXT", OpenMode::kReadWrite, &file), kOk);
  FileStamp read;
  ASSERT_EQ(file->Stamp(&read), kOk);
  EXPECT_TRUE(read.id.known);
  EXPECT_EQ(read.size, 4u);
  EntryInfo e;
  ASSERT_EQ(env.Inspect("A.TXT", &e), kOk);
  EXPECT_EQ(e.stamp, read);

  ASSERT_EQ(env.Link("A.TXT", "B.TXT"), kOk);
  EntryInfo a, b;
  ASSERT_EQ(env.Inspect("A.TXT", &a), kOk);
  ASSERT_EQ(env.Inspect("b.txt", &b), kOk);
  EXPECT_EQ(a.id, read.id);
  EXPECT_EQ(b.id, read.id);
  EXPECT_EQ(a.links, 2u);
  EXPECT_EQ(a.stamp.size, read.size);
  EXPECT_EQ(a.stamp.modified, read.modified);
  EXPECT_EQ(env.Link("A.TXT", "C.TXT"), kAccessDenied);
  EXPECT_EQ(env.Link("A.TXT", "c.txt"), kAccessDenied);  // in any spelling
  EXPECT_EQ(env.Link("NONE.TXT", "D.TXT"), kFileNotFound);
  EXPECT_EQ(ReadFile(root / "C.TXT"), "other");

  ASSERT_EQ(env.Replace("B.TXT", "C.TXT"), kOk);
  EntryInfo c;
  ASSERT_EQ(env.Inspect("C.TXT", &c), kOk);
  EXPECT_EQ(c.id, read.id);
  EXPECT_EQ(c.stamp.modified, read.modified);
  EXPECT_EQ(ReadFile(root / "C.TXT"), "data");

  ASSERT_EQ(file->Seek(4), kOk);
  ASSERT_EQ(file->Write("+", 1), kOk);
  FileStamp written;
  ASSERT_EQ(file->Stamp(&written), kOk);
  EXPECT_EQ(written.id, read.id);
  EXPECT_EQ(written.size, 5u);
  EXPECT_NE(written, read);
  ASSERT_EQ(file->Close(), kOk);
  // Both names are the one file.
  EXPECT_EQ(ReadFile(root / "C.TXT"), "data+");
}

// A file of the pass's own is made only where nothing of that name is.
TEST_F(FileTest, CreateNewTakesNoNameThatIsThere) {
  WriteFile(root / "OLD.TXT", "kept");
  std::unique_ptr<File> file;
  EXPECT_EQ(env.Open("OLD.TXT", OpenMode::kCreateNew, &file), kAccessDenied);
  EXPECT_EQ(env.Open("old.txt", OpenMode::kCreateNew, &file), kAccessDenied);
  EXPECT_EQ(ReadFile(root / "OLD.TXT"), "kept");
  EXPECT_EQ(env.Open("NODIR\\NEW.TXT", OpenMode::kCreateNew, &file), kPathNotFound);
  ASSERT_EQ(env.Open("NEW.TXT", OpenMode::kCreateNew, &file), kOk);
  ASSERT_EQ(file->Write("x", 1), kOk);
  uint64_t size = 0;
  ASSERT_EQ(file->Size(&size), kOk);
  EXPECT_EQ(size, 1u);
  ASSERT_EQ(file->Close(), kOk);
  EXPECT_EQ(ReadFile(root / "NEW.TXT"), "x");
}

TEST_F(FileTest, SyncDirOfNeedsOnlyTheDirectory) {
  WriteFile(root / "SUB/X.TXT", "x");
  struct Case {
    std::string path;
    Code code;
  };
  const Case cases[] = {
      {"X.TXT", kOk},
      {"SUB\\X.TXT", kOk},
      {"sub\\NOT-YET.TXT", kOk},
      {OnDrive(env, root.path(), "SUB\\"), kOk},
      {root / "SUB\\", kOk},
      {"NODIR\\X.TXT", kPathNotFound},
      {"SUB\\X.TXT\\Y.TXT", kPathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(env.SyncDirOf(c.path), c.code) << c.path;
  }
}

}  // namespace
}  // namespace quillet
