// Built into every Windows program (not into the library, where nothing
// would pull it in): the standard streams in binary mode, as on POSIX, so
// a line ends in "\n" on every platform and no byte of output is changed.

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

const bool kBinaryStreams = [] {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

}  // namespace
