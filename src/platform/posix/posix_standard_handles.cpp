#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/standard_handles.h"

namespace quillet {

Code KeepStandardHandles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // An open takes the lowest free descriptor: this one.
    int opened = open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened < 0) return CodeFromErrno(errno, FileOp::kOther);
    if (opened != fd) {
      close(opened);
      return kInvalidHandle;
    }
  }
  return kOk;
}

}  // namespace quillet
