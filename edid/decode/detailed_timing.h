#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "edid/decode/block_warnings.h"

namespace nerova {

inline constexpr std::size_t DescriptorSize = 18;
using DescriptorBytes = std::span<const std::uint8_t, DescriptorSize>;

// An 18-byte descriptor is a detailed timing when its pixel clock (bytes 0-1) is not 0.
bool IsDetailedTiming(DescriptorBytes bytes);

// Decodes a detailed timing; sizes that cannot describe a picture become warnings.
DetailedTiming DecodeDetailedTiming(DescriptorBytes bytes, BlockWarnings& warnings);

}  // namespace nerova
