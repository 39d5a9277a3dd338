#ifndef QUILLET_PLATFORM_FAILURE_H_
#define QUILLET_PLATFORM_FAILURE_H_

#include <cstdint>
#include <string>

namespace quillet {

// A failure code with the DOS numbering; 0 means success. Codes travel
// unchanged from the platform layer to the process's exit status.
using Code = int;

inline constexpr Code kOk = 0;
inline constexpr Code kInvalidFunction = 1;
inline constexpr Code kFileNotFound = 2;
inline constexpr Code kPathNotFound = 3;
inline constexpr Code kTooManyOpenFiles = 4;
inline constexpr Code kAccessDenied = 5;
inline constexpr Code kInvalidHandle = 6;
inline constexpr Code kNotSameDevice = 17;
inline constexpr Code kDiskReadError = 100;
inline constexpr Code kDiskWriteError = 101;
inline constexpr Code kFileNotOpen = 103;
inline constexpr Code kHeapOverflow = 203;
inline constexpr Code kUserBreak = 255;
// The system will not copy a range between two files (File::CopyRange): the
// caller copies the bytes itself. DOS's "invalid function", which no errno
// maps to, so it can never stand for a failing disk.
inline constexpr Code kCopyUnsupported = kInvalidFunction;
// The file system keeps no second name of a file (Env::Link): the caller
// takes the way that needs none.
inline constexpr Code kLinkUnsupported = kInvalidFunction;
// Operating-system failures the DOS table has no number for.
inline constexpr Code kUnmappedFailure = 99;

// Which kind of operation failed, where the same errno maps differently.
enum class FileOp { kOther, kRead, kWrite };

// Maps an errno value to its DOS code (the table of the platform contract).
// `missingDirectory` tells ENOENT apart: 3 when a directory on the way is absent.
Code CodeFromErrno(int err, FileOp op, bool missingDirectory = false);

// The system's reason for an errno value in a few lower-case words ("access
// denied", "read-only file system"), for the lines of ours that name why a
// file could not be used.
std::string ErrnoReason(int err);
// The reason of the last failure this thread mapped to a code (by
// CodeFromErrno, or on Windows from the system's error), or empty. The DOS
// code alone cannot tell a refused write from a read-only disk, nor say what
// a 99 was.
std::string LastFailureReason();
// Sets it; the Windows mapping uses this for the system's own texts, and a
// caller clears it before the call whose reason it wants.
void SetLastFailureReason(std::string reason);
// The reason a code itself stands for, where no system's reason was kept
// (a failure the file layer found without the system, say).
std::string CodeReason(Code code);

}  // namespace quillet

#endif  // QUILLET_PLATFORM_FAILURE_H_
