#ifndef QUILLET_PLATFORM_IO_BUFFER_H_
#define QUILLET_PLATFORM_IO_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quillet {

// Room for file bytes that is never cleared: only bytes read from a file or
// handed in are ever used, so a buffer taken for every validated user costs
// no memset. Record files keep theirs when they are closed and opened again.
struct IoBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  size_t capacity = 0;
  size_t used = 0;  // the part in use for the open file

  uint8_t* data() { return bytes.get(); }
  size_t size() const { return used; }
  // Makes `n` bytes usable; their content is undefined.
  void resize(size_t n) {
    if (n > capacity) {
      bytes.reset(new uint8_t[n]);
      capacity = n;
    }
    used = n;
  }
};

}  // namespace quillet

#endif  // QUILLET_PLATFORM_IO_BUFFER_H_
