#include "platform/win32_failure.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quillet {
namespace {

TEST(CodeFromWin32Error, MapsTheTable) {
  struct Case {
    uint32_t err;
    FileOp op;
    Code code;
  };
  const Case cases[] = {
      // Windows kept the DOS numbers.
      {2, FileOp::kOther, kFileNotFound},
      {3, FileOp::kOther, kPathNotFound},
      {4, FileOp::kOther, kTooManyOpenFiles},
      {5, FileOp::kWrite, kAccessDenied},
      {6, FileOp::kRead, kInvalidHandle},
      {12, FileOp::kOther, 12},
      {15, FileOp::kOther, 15},
      {17, FileOp::kWrite, kNotSameDevice},
      {18, FileOp::kOther, 18},
      // Out of memory is the heap's overflow, as ENOMEM.
      {8, FileOp::kOther, kHeapOverflow},
      {14, FileOp::kOther, kHeapOverflow},
      // Device errors are DOS's critical errors 150 to 162.
      {19, FileOp::kWrite, 150},
      {21, FileOp::kRead, 152},
      {23, FileOp::kRead, 154},
      {29, FileOp::kWrite, 160},
      {30, FileOp::kRead, 161},
      {31, FileOp::kOther, 162},
      // A file in use, or a name that exists, is access denied.
      {32, FileOp::kOther, kAccessDenied},
      {33, FileOp::kWrite, kAccessDenied},
      {80, FileOp::kOther, kAccessDenied},
      {183, FileOp::kWrite, kAccessDenied},
      // A full disk, a file too large, a quota: the write failed.
      {39, FileOp::kWrite, kDiskWriteError},
      {112, FileOp::kWrite, kDiskWriteError},
      {112, FileOp::kOther, kDiskWriteError},
      {223, FileOp::kWrite, kDiskWriteError},
      {1295, FileOp::kWrite, kDiskWriteError},
      // A failing device, by the way it was used.
      {1117, FileOp::kRead, kDiskReadError},
      {1117, FileOp::kOther, kDiskReadError},
      {1117, FileOp::kWrite, kDiskWriteError},
      {38, FileOp::kRead, kDiskReadError},
      // A name the system cannot take is a path not found.
      {123, FileOp::kOther, kPathNotFound},
      {161, FileOp::kOther, kPathNotFound},
      {206, FileOp::kOther, kPathNotFound},
      {267, FileOp::kOther, kPathNotFound},
      {1921, FileOp::kOther, kPathNotFound},
      // The file layer's own numbers mean something else on Windows.
      {100, FileOp::kRead, kUnmappedFailure},
      {103, FileOp::kOther, kUnmappedFailure},
      // Never success, never the numbers of a normal end or a break.
      {0, FileOp::kOther, kUnmappedFailure},
      {87, FileOp::kOther, kUnmappedFailure},
      {255, FileOp::kOther, kUnmappedFailure},
      {0xFFFFFFFFu, FileOp::kOther, kUnmappedFailure},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeFromWin32Error(c.err, c.op), c.code) << c.err;
  }
}

}  // namespace
}  // namespace quillet
