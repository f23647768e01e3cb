#pragma once

#include <cstdint>

namespace nerova {

// What the bootloader's information request reported.
struct DeviceInfo {
  std::uint8_t InfoPrefix[4];
  std::uint8_t AppVersionHigh;
  std::uint8_t AppVersionLow;
  std::uint16_t Signature;
  std::uint8_t DeviceCode;
  std::uint8_t LastPage;
};

inline constexpr std::uint8_t FirstDeviceCode = 0x81;
inline constexpr std::uint8_t LastDeviceCode = 0x84;

// The highest application page by device code 0x81 to 0x84.
inline constexpr std::uint8_t SupportedLastPages[4] = {29, 29, 62, 124};

// Flash geometry as the bootloader commands see it.
inline constexpr unsigned PageSize = 512;
inline constexpr unsigned HalfPageSize = 256;
inline constexpr std::uint8_t FirstApplicationPage = 9;
// LastPage after a close.
inline constexpr std::uint8_t ClosedLastPage = 9;

}  // namespace nerova
