/*
 * Runs a table of errno values through CodeFromErrno and compares the DOS-style codes that come
 * back. Besides the errno, a row gives the kind of operation and whether a directory was missing,
 * since both can change the result. Expected codes are mostly plain numbers, so renumbering a
 * constant fails the test.
 */
#include "platform/failure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quillet {
namespace {

struct ErrnoCase {
  int err;
  FileOp op;
  bool missingDirectory;
  Code code;
};

TEST(CodeFromErrno, MapsTheTable) {
  // The operation decides for EIO: 101 on a write, 100 otherwise. The missing-directory flag turns
  // ENOENT from 2 into 3.
  const ErrnoCase cases[] = {
      {ENOENT, FileOp::kOther, false, 2},
      {ENOENT, FileOp::kOther, true, 3},
      {ENOENT, FileOp::kRead, true, 3},
      {ENOTDIR, FileOp::kOther, false, 3},
      {ENAMETOOLONG, FileOp::kOther, false, 3},
      {ELOOP, FileOp::kOther, false, 3},
      {EMFILE, FileOp::kOther, false, 4},
      {ENFILE, FileOp::kOther, false, 4},
      {EACCES, FileOp::kOther, false, 5},
      {EPERM, FileOp::kWrite, false, 5},
      {EROFS, FileOp::kWrite, false, 5},
      {EISDIR, FileOp::kRead, false, 5},
      {ETXTBSY, FileOp::kOther, false, 5},
      {EEXIST, FileOp::kOther, false, 5},
      {EBADF, FileOp::kWrite, false, 6},
      {EXDEV, FileOp::kOther, false, 17},
      {EIO, FileOp::kRead, false, 100},
      {EIO, FileOp::kWrite, false, 101},
      {EIO, FileOp::kOther, false, 100},
      {ENOSPC, FileOp::kWrite, false, 101},
#ifdef EDQUOT  // not in the Windows C library
      {EDQUOT, FileOp::kWrite, false, 101},
#endif
      {EFBIG, FileOp::kWrite, false, 101},
      {ENOMEM, FileOp::kOther, false, 203},
      // Only ENOENT tells a missing directory apart.
      {EACCES, FileOp::kOther, true, 5},
      // Outside the table: one number, never success, "invalid function" or a break.
      {EINVAL, FileOp::kOther, false, kUnmappedFailure},
      {EAGAIN, FileOp::kRead, false, kUnmappedFailure},
      {EINTR, FileOp::kWrite, false, kUnmappedFailure},
      {0, FileOp::kOther, false, kUnmappedFailure},
  };
  for (const ErrnoCase& c : cases) {
    EXPECT_EQ(CodeFromErrno(c.err, c.op, c.missingDirectory), c.code)
        << "errno " << c.err << " op " << static_cast<int>(c.op) << " missingDirectory "
        << c.missingDirectory;
  }
  // The rows above compare against kUnmappedFailure itself and would pass whatever its value, so
  // its difference from these three codes is checked separately.
  EXPECT_NE(kUnmappedFailure, kOk);
  EXPECT_NE(kUnmappedFailure, kInvalidFunction);
  EXPECT_NE(kUnmappedFailure, kUserBreak);
}

}  // namespace
}  // namespace quillet
