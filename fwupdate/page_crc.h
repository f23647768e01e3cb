#pragma once

#include <cstdint>

#include "fwupdate/firmware_image.h"

namespace nerova {

// The CRC-16/KERMIT of one 512-byte page of the image, as the bootloader reports it.
std::uint16_t PageCrc16(const FirmwareImage& image, std::uint8_t page);

}  // namespace nerova
