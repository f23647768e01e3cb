/*
 * Computes the checksum byte of one 128-byte EDID half.
 */
#include "edid/edid_checksum.h"

namespace nerova {

std::uint8_t EdidBlockChecksum(const std::uint8_t* half) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < FirstChecksumByte; ++i) sum = static_cast<std::uint8_t>(sum + half[i]);
  // Example: if the first 127 bytes sum to 0x05, the result is 0xFB, because 0x05 + 0xFB wraps to
  // 0.
  return static_cast<std::uint8_t>(0u - sum);
}

}  // namespace nerova
