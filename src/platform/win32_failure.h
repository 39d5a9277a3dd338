#ifndef QUILLET_PLATFORM_WIN32_FAILURE_H_
#define QUILLET_PLATFORM_WIN32_FAILURE_H_

#include <cstdint>

#include "platform/failure.h"

namespace quillet {

// Maps a Win32 error (GetLastError) to its DOS code. Windows kept the DOS
// numbers for the low errors; the rest follow the rules of the errno table.
Code CodeFromWin32Error(uint32_t err, FileOp op);

}  // namespace quillet

#endif  // QUILLET_PLATFORM_WIN32_FAILURE_H_
