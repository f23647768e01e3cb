#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace nerova {

// An EDID of 256 bytes: two halves of 128, each ending in its checksum byte
// (bytes 127 and 255).
inline constexpr std::size_t EdidBlockSize = 256;
inline constexpr std::size_t EdidHalfSize = 128;
inline constexpr std::size_t FirstChecksumByte = EdidHalfSize - 1;
inline constexpr std::size_t SecondChecksumByte = EdidBlockSize - 1;

using EdidBlock = std::array<std::uint8_t, EdidBlockSize>;

}  // namespace nerova
