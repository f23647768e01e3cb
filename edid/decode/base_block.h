#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "edid/decode/block_warnings.h"

namespace nerova {

inline constexpr std::size_t EdidBlockBytes = 128;
using BlockBytes = std::span<const std::uint8_t, EdidBlockBytes>;

// Decodes block 0: identification, basic display parameters, colour, the timings and the
// four descriptors.
BaseEdid DecodeBaseBlock(BlockBytes bytes, BlockWarnings& warnings);

}  // namespace nerova
