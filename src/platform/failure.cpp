#include "platform/failure.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace quillet {

namespace {

// The last failure mapped on this thread: an errno, whose text is made only
// when a line asks for it (failures are met on the way far more often than
// reported), or a text given as it is.
thread_local int lastErrno = -1;
thread_local bool lastMissingDirectory = false;
thread_local std::string lastReason;

}  // namespace

std::string ErrnoReason(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return "access denied";
    case EROFS:
      return "read-only file system";
    case ENOENT:
      return "no such file or directory";
    case ENOTDIR:
      return "not a directory";
    case EISDIR:
      return "a directory";
    case ELOOP:
      return "a link";
    case ENOSPC:
      return "no space left on the disk";
#ifdef EDQUOT
    case EDQUOT:
      return "disk quota exceeded";
#endif
    case EIO:
      return "input/output error";
    case 0:
      return "unknown failure";
    default: {
      // The C library's own text, in the same lower case as ours.
      std::string text = std::strerror(err);
      if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
      return text;
    }
  }
}

std::string LastFailureReason() {
  if (lastErrno < 0) return lastReason;
  return lastErrno == ENOENT && lastMissingDirectory ? "no such directory" : ErrnoReason(lastErrno);
}

void SetLastFailureReason(std::string reason) {
  lastErrno = -1;
  lastReason = std::move(reason);
}

std::string CodeReason(Code code) {
  switch (code) {
    case kFileNotFound:
      return "no such file";
    case kPathNotFound:
      return "no such directory";
    case kTooManyOpenFiles:
      return "too many open files";
    case kAccessDenied:
      return "access denied";
    case kDiskReadError:
      return "disk read error";
    case kDiskWriteError:
      return "disk write error";
    case kHeapOverflow:
      return "out of memory";
    default:
      return "failure " + std::to_string(code);
  }
}

Code CodeFromErrno(int err, FileOp op, bool missingDirectory) {
  lastErrno = err;
  lastMissingDirectory = missingDirectory;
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
