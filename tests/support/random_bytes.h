#ifndef QUILLET_TESTS_SUPPORT_RANDOM_BYTES_H_
#define QUILLET_TESTS_SUPPORT_RANDOM_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace quillet::testing {

// `n` bytes drawn from `seed`: every record differs and no byte value is
// special.
inline std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_RANDOM_BYTES_H_
