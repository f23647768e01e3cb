#pragma once

#include <cstddef>
#include <cstdint>

namespace nerova {

// CRC-16/KERMIT (polynomial 0x1021 reflected, initial value 0, no final xor): the
// page check the bootloader reports after writing a page. "123456789" gives 0x2189.
std::uint16_t Crc16Kermit(const std::uint8_t* data, std::size_t length);

}  // namespace nerova
