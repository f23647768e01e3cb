#pragma once

#include <cstdint>

#include "edid/edid_block.h"

namespace nerova {

// The value byte 127 of a half must hold so that the half's 128 bytes add up to 0
// modulo 256. Reads the first 127 bytes of the half only.
std::uint8_t EdidBlockChecksum(const std::uint8_t* half);

}  // namespace nerova
