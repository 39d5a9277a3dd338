// Open modes against what the name holds: the same answers from the file
// layer of every platform.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/env.h"
#include "support/temp_env_test.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using testing::ReadFile;
using testing::WriteFile;
namespace fs = std::filesystem;

// Runs a table of what stands under a name, the mode it is opened with and the code expected back.
// For each row the test sets up the entry through the native path, opens it once by bare name
// through `env`, then checks the code, the handle and, for most rows, the bytes on disk. No row
// writes through its handle, so a change in content can come only from the open itself. `ModeName`
// only labels failures.
const char* ModeName(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadWrite:
      return "read-write";
    case OpenMode::kReadOnly:
      return "read-only";
    case OpenMode::kReadLinked:
      return "read-only, following a link";
    case OpenMode::kCreate:
      return "create";
    case OpenMode::kCreateNew:
      return "create new";
    case OpenMode::kAppend:
      return "append";
    case OpenMode::kAppendCreate:
      return "append or create";
    case OpenMode::kLock:
      return "lock";
  }
  // Reached only by a value outside the cases above; with no default label, a compiler can warn
  // when a new mode lacks its case.
  return "?";
}

class FileModesTest : public testing::TempEnvTest {};

// What the test puts under the name before the open; `kMissing` needs no setup.
enum class Entry { kMissing, kFile, kReadOnlyFile, kDirectory };

TEST_F(FileModesTest, OpenModesAgainstWhatIsThere) {
  struct Case {
    Entry entry;
    OpenMode mode;
    Code code;
  };
  const Case cases[] = {
      {Entry::kMissing, OpenMode::kReadWrite, kFileNotFound},
      {Entry::kMissing, OpenMode::kReadOnly, kFileNotFound},
      {Entry::kMissing, OpenMode::kAppend, kFileNotFound},
      {Entry::kMissing, OpenMode::kCreate, kOk},
      {Entry::kMissing, OpenMode::kCreateNew, kOk},
      {Entry::kMissing, OpenMode::kAppendCreate, kOk},
      {Entry::kFile, OpenMode::kReadWrite, kOk},
      {Entry::kFile, OpenMode::kReadOnly, kOk},
      {Entry::kFile, OpenMode::kAppend, kOk},
      {Entry::kFile, OpenMode::kCreate, kOk},
      // A file of the pass's own is made only where nothing is.
      {Entry::kFile, OpenMode::kCreateNew, kAccessDenied},
      {Entry::kFile, OpenMode::kAppendCreate, kOk},
      // DOS's read-only file (no write permission, the read-only attribute),
      // refused to every writer, also when run as root.
      {Entry::kReadOnlyFile, OpenMode::kReadWrite, kAccessDenied},
      {Entry::kReadOnlyFile, OpenMode::kAppend, kAccessDenied},
      {Entry::kReadOnlyFile, OpenMode::kCreate, kAccessDenied},
      {Entry::kReadOnlyFile, OpenMode::kCreateNew, kAccessDenied},
      {Entry::kReadOnlyFile, OpenMode::kAppendCreate, kAccessDenied},
      {Entry::kReadOnlyFile, OpenMode::kReadOnly, kOk},
      {Entry::kDirectory, OpenMode::kReadWrite, kAccessDenied},
      {Entry::kDirectory, OpenMode::kReadOnly, kAccessDenied},
      {Entry::kDirectory, OpenMode::kAppend, kAccessDenied},
      {Entry::kDirectory, OpenMode::kCreate, kAccessDenied},
      {Entry::kDirectory, OpenMode::kCreateNew, kAccessDenied},
      {Entry::kDirectory, OpenMode::kAppendCreate, kAccessDenied},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each row has its own name, so nothing an earlier row left can affect it, and the number
    // finds the row: F11.DAT is the eleventh, `kFile` with `kCreateNew`.
    std::string name = std::string("F").append(std::to_string(++n)) + ".DAT";
    std::string native = root / name;
    if (c.entry == Entry::kFile || c.entry == Entry::kReadOnlyFile) WriteFile(native, "content");
    // Must follow the write, which the missing write permission could otherwise refuse.
    if (c.entry == Entry::kReadOnlyFile) fs::permissions(native, fs::perms(0444));
    if (c.entry == Entry::kDirectory) fs::create_directory(native);
    // Fresh for each row: a handle kept from the row before would spoil the null check below.
    std::unique_ptr<File> file;
    EXPECT_EQ(env.Open(name, c.mode, &file), c.code) << name << " " << ModeName(c.mode);
    EXPECT_EQ(file != nullptr, c.code == kOk) << name;
    // A refused file is left as it was, and only a create empties one.
    if (c.entry == Entry::kReadOnlyFile ||
        (c.entry == Entry::kFile && c.mode != OpenMode::kCreate)) {
      EXPECT_EQ(ReadFile(native), "content") << name;
    }
    // The three modes that create must leave an empty file under the exact name given.
    if (c.entry == Entry::kMissing && c.code == kOk) {
      EXPECT_EQ(ReadFile(native), "") << name;
    }
  }
}

}  // namespace
}  // namespace quillet
