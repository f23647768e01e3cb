/*
 * Checks that EdidBlockChecksum returns the byte that makes the first 127 bytes of a 128-byte
 * block sum to zero modulo 256.
 */
#include "edid/edid_checksum.h"

#include <gtest/gtest.h>

namespace nerova {
namespace {

TEST(EdidBlockChecksum, IsWhatMakesTheHalfAddUpToZero) {
  struct Case {
    const char* name;
    std::uint8_t fill;
    std::uint8_t last;  // byte 126
    std::uint8_t checksum;
  };
  // 126 bytes of `fill` and byte 126.
  const Case cases[] = {
      {"all zero", 0x00, 0x00, 0x00},
      {"sum 0x1234", 0x24, 0x7C, 0xCC},  // 126 * 0x24 + 0x7C = 0x1234
      {"sum a multiple of 256", 0x02, 0x04, 0x00},
      {"sum 0x01", 0x00, 0x01, 0xFF},
  };
  for (const Case& c : cases) {
    std::uint8_t half[EdidHalfSize];
    std::fill_n(half, 126, c.fill);
    half[126] = c.last;
    half[127] = 0x5A;  // never read
    // For the 0x1234 case, the low byte is 0x34, and 0x100 - 0x34 = 0xCC.
    EXPECT_EQ(EdidBlockChecksum(half), c.checksum) << c.name;
  }
}

}  // namespace
}  // namespace nerova
