#pragma once

#include <cstdint>
#include <span>

#include "fwupdate/firmware_image.h"

namespace nerova {

// CRC-16/KERMIT: reflected polynomial 0x8408, initial value 0, no final XOR.
std::uint16_t KermitCrc16(std::span<const std::uint8_t> bytes);

// The CRC of one 512-byte page of the image, as the bootloader reports it.
std::uint16_t PageCrc16(const FirmwareImage& image, std::uint8_t page);

}  // namespace nerova
