/*
 * Checks the text form of a 32-bit flag set, the reversal of its bit order, and the test of one
 * bit in a 16-bit word. The text and reversal tests call pure functions on tables of values, with
 * a random sweep added for the reversal. The bit test takes a log channel as its first argument,
 * so it runs in a fixture that owns one, and a last test opens that log and counts the lines the
 * calls leave in it.
 */
#include "host/flags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "log/log.h"
#include "platform/end.h"
#include "platform/screen_console.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::TestEnv;

std::string Dashes() {
  // One dash per bit, so a set with no flags is 32 dashes and not an empty text.
  return std::string(32, '-');
}

// The text with `letter` at 1-based position `p` and "-" elsewhere.
std::string One(size_t p, char letter) {
  std::string t = Dashes();
  // `p` must lie in 1 to 32: position 1 is index 0, and 0 would wrap around to a huge index.
  t[p - 1] = letter;
  return t;
}

TEST(FlagsTest, FlagsToText) {
  struct Case {
    uint32_t v;
    std::string text;
  };
  const Case cases[] = {
      {0, Dashes()},
      {0xFFFFFFFF, "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456"},
      {0x80000000, One(1, 'A')},
      {0x00000001, One(32, '6')},
      {0x00010000, One(16, 'P')},
      {0x00008000, One(17, 'Q')},
      {0x00000020, One(27, '1')},
      {0xC0000003, "AB" + std::string(28, '-') + "56"},
  };
  for (const Case& c : cases) EXPECT_EQ(FlagsToText(c.v), c.text) << std::hex << c.v;
  // Every letter sits at its own position, one bit each, A the highest.
  const struct {
    uint32_t v;
    size_t position;
    char letter;
  } letters[] = {
      {0x80000000, 1, 'A'},  {0x40000000, 2, 'B'},  {0x20000000, 3, 'C'},  {0x10000000, 4, 'D'},
      {0x08000000, 5, 'E'},  {0x04000000, 6, 'F'},  {0x02000000, 7, 'G'},  {0x01000000, 8, 'H'},
      {0x00800000, 9, 'I'},  {0x00400000, 10, 'J'}, {0x00200000, 11, 'K'}, {0x00100000, 12, 'L'},
      {0x00080000, 13, 'M'}, {0x00040000, 14, 'N'}, {0x00020000, 15, 'O'}, {0x00010000, 16, 'P'},
      {0x00008000, 17, 'Q'}, {0x00004000, 18, 'R'}, {0x00002000, 19, 'S'}, {0x00001000, 20, 'T'},
      {0x00000800, 21, 'U'}, {0x00000400, 22, 'V'}, {0x00000200, 23, 'W'}, {0x00000100, 24, 'X'},
      {0x00000080, 25, 'Y'}, {0x00000040, 26, 'Z'}, {0x00000020, 27, '1'}, {0x00000010, 28, '2'},
      {0x00000008, 29, '3'}, {0x00000004, 30, '4'}, {0x00000002, 31, '5'}, {0x00000001, 32, '6'},
  };
  for (const auto& l : letters) {
    EXPECT_EQ(FlagsToText(l.v), One(l.position, l.letter)) << std::hex << l.v;
  }
}

TEST(FlagsTest, ReverseFlags) {
  struct Case {
    uint32_t in, out;
  };
  // The last case mixes the nibbles: 8 (1000) at the low end becomes 1 (0001) at the high end, 7
  // becomes E, 6 stays 6 and 5 becomes A, which gives 0x1E6A.... from ....5678.
  const Case cases[] = {
      {0, 0},
      {0x00000001, 0x80000000},
      {0x80000000, 0x00000001},
      {0x00008000, 0x00010000},
      {0x00010000, 0x00008000},
      {0xFFFFFFFF, 0xFFFFFFFF},
      {0x0000000F, 0xF0000000},
      {0x12345678, 0x1E6A2C48},
  };
  for (const Case& c : cases) {
    // ReverseFlags changes its argument in place, so it works on a copy and the table entry stays
    // as it was for the message.
    uint32_t v = c.in;
    ReverseFlags(v);
    EXPECT_EQ(v, c.out) << std::hex << c.in;
  }
}

TEST(FlagsTest, ReversalHoldsForManyRandomSets) {
  // A fixed seed gives the same sets on each run, so a failure can be repeated.
  std::mt19937 gen(20240605);
  for (int i = 0; i < 100000; ++i) {
    const uint32_t v = static_cast<uint32_t>(gen());
    uint32_t r = v;
    ReverseFlags(r);
    for (int bit = 0; bit < 32; ++bit) {
      // Bit 0 of the result must be bit 31 of the input, bit 1 must be bit 30, and so on.
      ASSERT_EQ((r >> bit) & 1, (v >> (31 - bit)) & 1) << std::hex << v << " bit " << bit;
    }
    ReverseFlags(r);
    ASSERT_EQ(r, v) << "reversal twice of " << std::hex << v;
  }
}

class CheckBitTest : public ::testing::Test {
 protected:
  // `log_` is built from `env_` and `con_`, and `env_` from the directory, so the members must
  // stay declared in this order.
  CheckBitTest() : env_(dir_.path()), log_(env_, con_) {}
  TempDir dir_;
  TestEnv env_;
  ScreenConsole con_;
  EndPath end_;
  LogChannel log_;
};

TEST_F(CheckBitTest, TrueOnlyForASingleBitThatIsSet) {
  struct Case {
    uint16_t bitmapped, bit;
    bool result;
  };
  // The second value must be a single bit: 3 and 0x0030 have two bits and give false though both
  // are set, and 0 gives false against any word.
  const Case cases[] = {
      {0x0008, 8, true},       {0x8000, 0x8000, true}, {0x0001, 1, true},
      {0x0007, 8, false},      {0xFFFF, 3, false},     {0xFFFF, 0, false},
      {0x0000, 0, false},      {0x0000, 1, false},     {0xFFFF, 0xFFFF, false},
      {0x0030, 0x0030, false}, {0x00FF, 0x0020, true}, {0xFFEF, 0x0010, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckBit(log_, c.bitmapped, c.bit), c.result)
        << std::hex << c.bitmapped << " " << c.bit;
  }
  for (int b = 0; b < 16; ++b) {
    const uint16_t bit = static_cast<uint16_t>(1u << b);
    EXPECT_TRUE(CheckBit(log_, 0xFFFF, bit)) << b;
    // All bits but the tested one are set, so a true here would come from a neighbour.
    EXPECT_FALSE(CheckBit(log_, static_cast<uint16_t>(~bit), bit)) << b;
  }
}

// Every call leaves its trace line when the log takes level 6.
TEST_F(CheckBitTest, WritesItsTraceLineOnEveryCall) {
  LogInit(log_, end_);
  LogConfigure(log_, "QLET", 6, "Quillet v1.00");
  LogOpen(log_, "TRACE.LOG");
  CheckBit(log_, 1, 1);
  CheckBit(log_, 0, 3);
  LogClose(log_, "");
  const std::string log = ReadFile(dir_ / "TRACE.LOG");
  const std::string line = "QUILLET - \"Function CheckBit(Bitmapped, bit: Word): Boolean;\"";
  // Each search starts behind the previous match. Two calls must give two matches and no third,
  // whether the call returned true or false.
  size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  size_t second = log.find(line, first + line.size());
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_EQ(log.find(line, second + line.size()), std::string::npos) << log;
}

}  // namespace
}  // namespace quillet
