#pragma once

#include <cstdint>

#include "accessory/accessory_state.h"

namespace nerova {

// A valid EDID (base block and one CTA extension, both checksums right) that the
// accessory holds at `address` when new; its product code and monitor name tell
// the addresses apart.
Edid MakeDefaultEdid(std::uint8_t address);

// The checksum byte of one 128-byte EDID block: the sum of all 128 bytes is 0.
std::uint8_t EdidBlockSum(const std::uint8_t* block127Bytes);

}  // namespace nerova
