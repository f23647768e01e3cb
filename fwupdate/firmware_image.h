#pragma once

#include <cstddef>
#include <cstdint>

namespace nerova {

inline constexpr std::size_t FlashImageSize = 0xFC00;
inline constexpr std::size_t ImagePages = 126;

// The flash image an update writes, indexed by flash address.
struct FirmwareImage {
  std::uint8_t Data[FlashImageSize];
  std::uint8_t PageUsed[ImagePages];
  std::uint8_t DeviceCode;
  std::uint8_t VersionHigh;
  std::uint8_t VersionLow;
};

// The stored (substituted) Intel HEX text an edition carries, and N, the number of
// its characters that are restored and parsed.
struct CarriedImage {
  const char* text;
  std::size_t length;
};

}  // namespace nerova
