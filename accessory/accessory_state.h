#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace nerova {

enum class AccessoryMode : std::uint8_t { Application = 0, Bootloader = 1 };

inline constexpr std::size_t AccessoryFlashSize = 0xFC00;
inline constexpr std::size_t AccessoryPageSize = 512;
inline constexpr std::size_t AccessoryPages = AccessoryFlashSize / AccessoryPageSize;  // 126
// Pages 0 to 8 hold the bootloader and are never erased or written.
inline constexpr std::uint8_t FirstWritablePage = 9;
inline constexpr std::uint8_t DefaultDeviceCode = 0x84;

inline constexpr std::size_t EdidSize = 256;
inline constexpr std::size_t EdidSlots = 5;
// The device addresses of the EDIDs, in the order of AccessoryState::edids.
inline constexpr std::array<std::uint8_t, EdidSlots> EdidAddresses = {0xB0, 0xA0, 0xB2, 0xB4,
                                                                      0xB6};

using Edid = std::array<std::uint8_t, EdidSize>;

// What the accessory keeps across power cycles: its mode, device code, flash and
// EDIDs, and the counters its EDID status reports. A plain value.
struct AccessoryState {
  AccessoryMode mode = AccessoryMode::Application;
  std::uint8_t deviceCode = DefaultDeviceCode;
  std::uint8_t edidReadErrors = 0;
  std::uint8_t edidReadings = 0;
  std::array<std::uint8_t, AccessoryFlashSize> flash{};
  std::array<Edid, EdidSlots> edids{};

  bool operator==(const AccessoryState&) const = default;
};

// An accessory as it leaves the factory: the bootloader in pages 0 to 8, an
// application of `applicationVersion` sealed with the validation signature, and the
// default EDIDs. A version of 0xFFFF leaves the application area erased and
// unsealed (then the mode is usually Bootloader).
AccessoryState MakeAccessoryState(AccessoryMode mode = AccessoryMode::Application,
                                  std::uint8_t deviceCode = DefaultDeviceCode,
                                  std::uint16_t applicationVersion = 0x0100);

// The highest application page the bootloader accepts for a device code: 29, 29,
// 62, 124 for 0x81 to 0x84; the last page of the flash for any other code.
std::uint8_t AccessoryLastPage(std::uint8_t deviceCode);

// The application's version and the validation signature live at the end of the
// LastPage page: version high, version low, signature low, signature high.
inline constexpr std::size_t VersionOffsetInPage = 508;
inline constexpr std::size_t SignatureOffsetInPage = 510;

std::uint16_t StoredApplicationVersion(const AccessoryState& state);
void StoreApplicationVersion(AccessoryState& state, std::uint16_t version);
std::uint16_t StoredSignature(const AccessoryState& state);
void StoreSignature(AccessoryState& state, std::uint16_t signature);
// Whether the stored signature is the build's validation signature.
bool HasValidSignature(const AccessoryState& state);

// The EDID at a device address, or nullptr for an address the accessory lacks.
Edid* EdidAt(AccessoryState& state, std::uint8_t address);

// The state as bytes, version 1:
//   "NRVS" (4 bytes), format version 1, mode (0 application, 1 bootloader),
//   device code, EDID read errors, EDID readings, then the 0xFC00 flash bytes, then
//   for each device address in EdidAddresses order: the address and its 256 bytes.
// Exactly StateBytesSize bytes.
inline constexpr std::uint8_t StateFormatVersion = 1;
inline constexpr std::size_t StateBytesSize = 9 + AccessoryFlashSize + EdidSlots * (1 + EdidSize);
std::vector<std::uint8_t> SerializeAccessoryState(const AccessoryState& state);

// The state back from its bytes; nothing when the size, magic, version, mode or the
// address sequence is not exactly as written above.
std::optional<AccessoryState> ParseAccessoryState(std::span<const std::uint8_t> bytes);

}  // namespace nerova
