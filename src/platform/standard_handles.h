#ifndef QUILLET_PLATFORM_STANDARD_HANDLES_H_
#define QUILLET_PLATFORM_STANDARD_HANDLES_H_

#include "platform/failure.h"

namespace quillet {

// Puts the null device on each standard descriptor (0, 1, 2) that is not
// open, so that no file the program opens takes its place and receives the
// console's output. Called before anything is opened; a failure means the
// program must not open any file.
Code KeepStandardHandles();

}  // namespace quillet

#endif  // QUILLET_PLATFORM_STANDARD_HANDLES_H_
