#include "host/flags.h"

#include "log/trace.h"

namespace quillet {

std::string FlagsToText(uint32_t v) {
  std::string t(32, '-');
  for (size_t p = 1; p <= 32; ++p) {
    if (v & (uint32_t{1} << (32 - p))) t[p - 1] = kFlagLetters[p - 1];
  }
  return t;
}

// The net effect of turning the set into its text and reading the letters
// back in the other bit order: bit i becomes bit 31 - i.
void ReverseFlags(uint32_t& v) {
  uint32_t x = v;
  x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
  x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
  x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
  x = ((x >> 8) & 0x00FF00FFu) | ((x & 0x00FF00FFu) << 8);
  v = (x >> 16) | (x << 16);
}

bool CheckBit(LogChannel& log, uint16_t Bitmapped, uint16_t bit) {
  Trace(log, "Function CheckBit(Bitmapped, bit: Word): Boolean;");
  bool single = bit != 0 && (bit & (bit - 1)) == 0;
  return single && (Bitmapped & bit) != 0;
}

}  // namespace quillet
