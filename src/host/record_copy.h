#ifndef QUILLET_HOST_RECORD_COPY_H_
#define QUILLET_HOST_RECORD_COPY_H_

#include <cstddef>
#include <cstdint>

#include "host/record_file.h"

namespace quillet {

// A new file written from a backup whose bytes lie at the same offsets in
// both: the records copied unchanged go by the system's copy of a range, so
// a file system that shares blocks between files writes nothing for them;
// the rest by ordinary writes. Only a long run is copied so: its first
// stretch is written as it comes (a short run costs no more calls than
// before), then what follows the next block boundary waits and is copied in
// large steps and when the run ends. Once the system refuses, the rest of
// the file goes through the buffers as it always did.
struct RecordCopy {
  bool systemCopy = true;  // the system may still be asked to copy into the new file
  bool waiting = false;    // [from, to) of the backup waits to be copied
  uint64_t from = 0;
  uint64_t to = 0;
  uint64_t written = 0;  // bytes of the run under way written as they came
};

// True when the next unchanged bytes must be handed over (they are written
// as they come); false while a run waits, when they need not be read at all.
inline bool CopyWantsBytes(const RecordCopy& c) {
  return !c.waiting;
}
// The next `n` bytes of `out` are those of `bak` at the same offset; `bytes`
// holds them, or is null: then those that must be written as they come are
// read from `bak` (a long run that way reads only its first block).
Code CopySame(RecordCopy& c, RecordFile& bak, RecordFile& out, const uint8_t* bytes, size_t n);
// Ends the run under way: what waits goes to `out`. Before a changed record,
// and before the new file is synced.
Code CopySettle(RecordCopy& c, RecordFile& bak, RecordFile& out);

}  // namespace quillet

#endif  // QUILLET_HOST_RECORD_COPY_H_
