/*
 * Computes the CRC bit by bit, low bit first: each shift right folds in 0x8408 when a one bit
 * drops out.
 */
#include "platform/crc16_kermit.h"

namespace nerova {

std::uint16_t Crc16Kermit(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408)
                      : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return crc;
}

}  // namespace nerova
