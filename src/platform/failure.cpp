#include "platform/failure.h"

#include <cerrno>

namespace quillet {

Code CodeFromErrno(int err, FileOp op, bool missingDirectory) {
  switch (err) {
    case ENOENT:
      return missingDirectory ? kPathNotFound : kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case EXDEV:
      return kNotSameDevice;
    case EIO:
      // Outside a write (an open, a seek) a failing disk is read from.
      return op == FileOp::kWrite ? kDiskWriteError : kDiskReadError;
    case ENOSPC:
#ifdef EDQUOT  // not in the Windows C library
    case EDQUOT:
#endif
    case EFBIG:
      return kDiskWriteError;
    case ENOMEM:
      return kHeapOverflow;
    default:
      // Also errno 0: a failure must never come out as success.
      return kUnmappedFailure;
  }
}

}  // namespace quillet
