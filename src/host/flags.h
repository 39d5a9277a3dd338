#ifndef QUILLET_HOST_FLAGS_H_
#define QUILLET_HOST_FLAGS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

struct LogChannel;

// The 32 flag letters in position order.
inline constexpr std::string_view kFlagLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456";

// Text form of a flag set in template order (letter p is bit 32 - p).
std::string FlagsToText(uint32_t v);
// Reverses the bit order in place (template order <-> user order).
void ReverseFlags(uint32_t& v);
// True when `bit` is a single-bit value set in `Bitmapped`; writes its trace
// line to `log`.
bool CheckBit(LogChannel& log, uint16_t Bitmapped, uint16_t bit);

}  // namespace quillet

#endif  // QUILLET_HOST_FLAGS_H_
