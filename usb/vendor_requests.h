#pragma once

#include <cstdint>

namespace nerova {

// The vendor requests of the accessory's USB interface: bmRequestType 0x40,
// bRequest 0x02, wIndex 0, no data; wValue says what to do.
namespace vendor_request {
inline constexpr std::uint8_t RequestType = 0x40;
inline constexpr std::uint8_t Request = 0x02;
inline constexpr std::uint16_t Flush = 0x0001;
inline constexpr std::uint16_t Enable = 0x0002;
inline constexpr std::uint16_t Disable = 0x0004;
}  // namespace vendor_request

}  // namespace nerova
