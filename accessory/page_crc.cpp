/*
 * Computes the bit-reflected CRC-16 from 0, byte by byte, shifting right and xoring 0x8408
 * whenever a set low bit falls out.
 */
#include "accessory/page_crc.h"

namespace nerova {

std::uint16_t Crc16Kermit(const std::uint8_t* data, std::size_t length) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408)
                      : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return crc;
}

}  // namespace nerova
