/*
 * Turns a Win32 error number into a DOS-style code and leaves a readable reason beside it.
 * CodeFromWin32Error first stores the text chosen by Win32Reason, then looks for the code in three
 * stages: a switch for errors that need a particular code, two ranges of low numbers that convert
 * by arithmetic, and a catch-all. The switch has to come before the ranges, because 8 and 14 lie
 * inside the first of them and would otherwise pass through unchanged.
 */
#include "platform/win32_failure.h"

#include <string>

#include "platform/failure.h"

namespace quillet {

namespace {

// Win32 error numbers, named as in winerror.h. Kept here rather than taken
// from the system header so the table is checked on every platform.
constexpr uint32_t kErrorNotEnoughMemory = 8;
constexpr uint32_t kErrorOutOfMemory = 14;
constexpr uint32_t kErrorNoMoreFiles = 18;
constexpr uint32_t kErrorWriteProtect = 19;
constexpr uint32_t kErrorGenFailure = 31;
constexpr uint32_t kErrorSharingViolation = 32;
constexpr uint32_t kErrorLockViolation = 33;
constexpr uint32_t kErrorHandleEof = 38;
constexpr uint32_t kErrorHandleDiskFull = 39;
constexpr uint32_t kErrorBadNetPath = 53;
constexpr uint32_t kErrorNetworkAccessDenied = 65;
constexpr uint32_t kErrorBadNetName = 67;
constexpr uint32_t kErrorFileExists = 80;
constexpr uint32_t kErrorDiskFull = 112;
constexpr uint32_t kErrorInvalidName = 123;
constexpr uint32_t kErrorBadPathname = 161;
constexpr uint32_t kErrorAlreadyExists = 183;
constexpr uint32_t kErrorFilenameExcedRange = 206;
constexpr uint32_t kErrorFileTooLarge = 223;
constexpr uint32_t kErrorDirectory = 267;
constexpr uint32_t kErrorFileSystemLimitation = 665;
constexpr uint32_t kErrorIoDevice = 1117;
constexpr uint32_t kErrorDiskQuotaExceeded = 1295;
constexpr uint32_t kErrorCantResolveFilename = 1921;

// DOS reported the device errors 19 to 31 as the critical errors 150 to 162.
constexpr Code kCriticalErrorBase = 150;

// The reason a line of ours names, in the words ErrnoReason uses.
std::string Win32Reason(uint32_t err) {
  switch (err) {
    case 2:
      return "no such file or directory";
    case 3:
      return "no such directory";
    case 5:
    case kErrorNetworkAccessDenied:
      return "access denied";
    case kErrorWriteProtect:
      return "read-only disk";
    case kErrorSharingViolation:
    case kErrorLockViolation:
      return "in use by another program";
    case kErrorHandleDiskFull:
    case kErrorDiskFull:
      return "no space left on the disk";
    case kErrorDiskQuotaExceeded:
      return "disk quota exceeded";
    case kErrorIoDevice:
      return "input/output error";
    default:
      // Carries the number itself, so an error without a wording here can still be looked up: 123
      // gives "system error 123".
      return "system error " + std::to_string(err);
  }
}

}  // namespace

Code CodeFromWin32Error(uint32_t err, FileOp op) {
  SetLastFailureReason(Win32Reason(err));
  // Groups the errors differently from the reasons: 32 and 65 share one code here but keep
  // different texts, and 80 gets a code although its text is only the number.
  switch (err) {
    case kErrorNotEnoughMemory:
    case kErrorOutOfMemory:
      return kHeapOverflow;
    case kErrorSharingViolation:
    case kErrorLockViolation:
    case kErrorNetworkAccessDenied:
    case kErrorFileExists:
    case kErrorAlreadyExists:
      return kAccessDenied;
    case kErrorHandleDiskFull:
    case kErrorDiskFull:
    case kErrorFileTooLarge:
    case kErrorFileSystemLimitation:
    case kErrorDiskQuotaExceeded:
      return kDiskWriteError;
    case kErrorBadNetPath:
    case kErrorBadNetName:
    case kErrorInvalidName:
    case kErrorBadPathname:
    case kErrorFilenameExcedRange:
    case kErrorDirectory:
    case kErrorCantResolveFilename:
      return kPathNotFound;
    case kErrorHandleEof:
    case kErrorIoDevice:
      // The error alone does not tell the direction, so the operation decides; an op other than
      // kWrite counts as a read.
      return op == FileOp::kWrite ? kDiskWriteError : kDiskReadError;
    default:
      break;
  }
  if (err >= 1 && err <= kErrorNoMoreFiles) return static_cast<Code>(err);
  if (err >= kErrorWriteProtect && err <= kErrorGenFailure) {
    // Keeps the distance from 19: error 23 becomes 150 + 4 = 154.
    return kCriticalErrorBase + static_cast<Code>(err - kErrorWriteProtect);
  }
  // Also 0: a failure must never come out as success.
  return kUnmappedFailure;
}

}  // namespace quillet
