#include "host/record_copy.h"

#include <algorithm>

namespace quillet {

namespace {

// A file system shares whole blocks only, from a block boundary in both
// files; this is the block of the ones that do.
constexpr uint64_t kBlock = 4096;
// A run shorter than this is written as it comes: the system's copy of it
// would cost more calls than it saves.
constexpr uint64_t kLongRun = 256 * 1024;
// What waits is handed to the system in steps of this many bytes, so that a
// refusal met late costs no long second read.
constexpr uint64_t kStep = uint64_t{8} << 20;

// Copies the first `n` bytes of what waits by the system's copy; where the
// system refuses, all that waits through the buffers, and from then on the
// whole file.
Code CopyWaiting(RecordCopy& c, RecordFile& bak, RecordFile& out, uint64_t n) {
  uint64_t copied = 0;
  Code code = RecCopyRange(out, bak, c.from, n, &copied);
  c.from += copied;
  if (code == kCopyUnsupported) {
    c.systemCopy = false;
    c.waiting = false;
    return RecCopyBuffered(out, bak, c.from, c.to - c.from);
  }
  return code;
}

// Writes the `n` bytes of `bak` at out's position as they come: from `bytes`
// where the caller has them, else read from the backup.
Code WriteSame(RecordFile& bak, RecordFile& out, const uint8_t* bytes, size_t n) {
  if (bytes != nullptr) return RecWriteBytes(out, bytes, n);
  return RecCopyBuffered(out, bak, RecBytePos(out), n);
}

}  // namespace

Code CopySame(RecordCopy& c, RecordFile& bak, RecordFile& out, const uint8_t* bytes, size_t n) {
  if (c.waiting) {
    c.to += n;
    uint64_t ready = (c.to - c.from) / kStep * kStep;
    return ready > 0 ? CopyWaiting(c, bak, out, ready) : kOk;
  }
  uint64_t pos = RecBytePos(out);
  if (c.systemCopy && c.written + n >= kLongRun) {
    // Long enough: the bytes up to the next block boundary are written, the
    // rest waits.
    uint64_t boundary = (pos + kBlock - 1) / kBlock * kBlock;
    if (boundary < pos + n) {
      auto head = static_cast<size_t>(boundary - pos);
      Code code = head > 0 ? WriteSame(bak, out, bytes, head) : kOk;
      c.waiting = true;
      c.from = boundary;
      c.to = pos + n;
      return code;
    }
  }
  c.written += n;
  return WriteSame(bak, out, bytes, n);
}

Code CopySettle(RecordCopy& c, RecordFile& bak, RecordFile& out) {
  c.written = 0;
  if (!c.waiting) return kOk;
  Code code = CopyWaiting(c, bak, out, c.to - c.from);
  c.waiting = false;
  return code;
}

}  // namespace quillet
