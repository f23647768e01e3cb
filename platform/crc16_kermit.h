#pragma once

#include <cstdint>
#include <span>

namespace nerova {

// CRC-16/KERMIT (polynomial 0x1021 reflected as 0x8408, initial value 0, no final
// XOR): the page check of the bootloader. "123456789" gives 0x2189.
std::uint16_t Crc16Kermit(std::span<const std::uint8_t> bytes);

}  // namespace nerova
