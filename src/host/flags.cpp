#include "host/flags.h"

#include "run/init.h"

namespace quillet {

std::string FlagsToText(uint32_t v) {
  std::string t(32, '-');
  for (size_t p = 1; p <= 32; ++p) {
    if (v & (uint32_t{1} << (32 - p))) t[p - 1] = kFlagLetters[p - 1];
  }
  return t;
}

void TextToFlags(std::string_view t, uint32_t& v) {
  uint32_t out = 0;
  // Positions past the end of a short text count as clear.
  for (size_t p = 1; p <= 32 && p <= t.size(); ++p) {
    if (t[p - 1] != '-') out |= uint32_t{1} << (32 - p);
  }
  v = out;
}

void ReverseFlags(uint32_t& v) {
  std::string t = FlagsToText(v);
  uint32_t out = 0;
  for (size_t p = 1; p <= 32; ++p) {
    if (t[p - 1] != '-') out |= uint32_t{1} << (p - 1);
  }
  v = out;
}

bool CheckBit(Program& p, uint16_t Bitmapped, uint16_t bit) {
  Trace(p, "Function CheckBit(Bitmapped, bit: Word): Boolean;");
  bool single = bit != 0 && (bit & (bit - 1)) == 0;
  return single && (Bitmapped & bit) != 0;
}

}  // namespace quillet
