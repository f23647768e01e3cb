/*
 * Builds, inspects and stores the plain AccessoryState value. MakeAccessoryState fills the flash
 * with a patterned bootloader area and, unless the version is 0xFFFF, a sealed application, then
 * adds the default EDIDs. The version and signature accessors find their bytes through the device
 * code's last page, so different codes read and write different flash. SerializeAccessoryState
 * writes the fixed-size layout described in the header, and ParseAccessoryState reads it back,
 * rejecting a wrong size, magic, version, mode or EDID address order.
 */
#include "accessory/accessory_state.h"

#include <algorithm>
#include <cstring>

#include "accessory/default_edids.h"
#include "build_settings.h"

namespace nerova {
namespace {

constexpr std::uint8_t StateMagic[4] = {'N', 'R', 'V', 'S'};
// The flash begins right after the 4 magic bytes and the 5 single bytes: format version, mode,
// device code, EDID read errors and EDID readings.
constexpr std::size_t FlashOffsetInBytes = 9;

// Start of the page that holds the version and signature; device code 0x84 gives page 124, so byte
// 124 * 512 = 63488.
std::size_t LastPageBase(const AccessoryState& state) {
  return AccessoryLastPage(state.deviceCode) * AccessoryPageSize;
}

}  // namespace

std::uint8_t AccessoryLastPage(std::uint8_t deviceCode) {
  switch (deviceCode) {
    case 0x81:
    case 0x82:
      return 29;
    case 0x83:
      return 62;
    case 0x84:
      return 124;
    // Any other code falls back to page 125, the last page of the 0xFC00-byte flash.
    default:
      return AccessoryPages - 1;
  }
}

AccessoryState MakeAccessoryState(AccessoryMode mode, std::uint8_t deviceCode,
                                  std::uint16_t applicationVersion) {
  AccessoryState state;
  state.mode = mode;
  // The device code must be set before the version and signature are stored, since it decides
  // which page they land in.
  state.deviceCode = deviceCode;
  state.flash.fill(0xFF);
  // A recognisable bootloader in the protected pages.
  for (std::size_t address = 0; address < FirstWritablePage * AccessoryPageSize; ++address) {
    // Each protected byte comes from its address, truncated to 8 bits: address 0x100 gives 0x700 +
    // 1, stored as 0x01, so the 4608 bytes of pages 0 to 8 are not left erased.
    state.flash[address] = static_cast<std::uint8_t>(address * 7 + (address >> 8));
  }
  if (applicationVersion != 0xFFFF) {
    // A small application in the first application page, sealed at LastPage.
    for (std::size_t i = 0; i < AccessoryPageSize; ++i) {
      // Each byte of page 9 is its index xor 0x5A, so index 0 holds 0x5A.
      state.flash[FirstWritablePage * AccessoryPageSize + i] = static_cast<std::uint8_t>(i ^ 0x5A);
    }
    StoreApplicationVersion(state, applicationVersion);
    StoreSignature(state, settings::ValidationSignature);
  }
  for (std::size_t slot = 0; slot < EdidSlots; ++slot) {
    state.edids[slot] = MakeDefaultEdid(EdidAddresses[slot]);
  }
  return state;
}

std::uint16_t StoredApplicationVersion(const AccessoryState& state) {
  // High byte first: version 0x0100 on device code 0x84 reads flash[63996] = 0x01 and flash[63997]
  // = 0x00.
  const std::size_t at = LastPageBase(state) + VersionOffsetInPage;
  return static_cast<std::uint16_t>(state.flash[at] << 8 | state.flash[at + 1]);
}

void StoreApplicationVersion(AccessoryState& state, std::uint16_t version) {
  const std::size_t at = LastPageBase(state) + VersionOffsetInPage;
  state.flash[at] = static_cast<std::uint8_t>(version >> 8);
  state.flash[at + 1] = static_cast<std::uint8_t>(version & 0xFF);
}

std::uint16_t StoredSignature(const AccessoryState& state) {
  const std::size_t at = LastPageBase(state) + SignatureOffsetInPage;
  // The signature uses the opposite order, low byte first at offset 510.
  return static_cast<std::uint16_t>(state.flash[at] | state.flash[at + 1] << 8);
}

void StoreSignature(AccessoryState& state, std::uint16_t signature) {
  const std::size_t at = LastPageBase(state) + SignatureOffsetInPage;
  state.flash[at] = static_cast<std::uint8_t>(signature & 0xFF);
  state.flash[at + 1] = static_cast<std::uint8_t>(signature >> 8);
}

bool HasValidSignature(const AccessoryState& state) {
  return StoredSignature(state) == settings::ValidationSignature;
}

Edid* EdidAt(AccessoryState& state, std::uint8_t address) {
  // The slot is the address's position in EdidAddresses, so 0xB0 is slot 0 and 0xA0 is slot 1.
  const auto found = std::find(EdidAddresses.begin(), EdidAddresses.end(), address);
  if (found == EdidAddresses.end()) return nullptr;
  return &state.edids[static_cast<std::size_t>(found - EdidAddresses.begin())];
}

std::vector<std::uint8_t> SerializeAccessoryState(const AccessoryState& state) {
  std::vector<std::uint8_t> bytes;
  // Room for the whole StateBytesSize, 9 + 0xFC00 + 5 * 257 = 65806 bytes.
  bytes.reserve(StateBytesSize);
  bytes.insert(bytes.end(), std::begin(StateMagic), std::end(StateMagic));
  bytes.push_back(StateFormatVersion);
  bytes.push_back(static_cast<std::uint8_t>(state.mode));
  bytes.push_back(state.deviceCode);
  bytes.push_back(state.edidReadErrors);
  bytes.push_back(state.edidReadings);
  bytes.insert(bytes.end(), state.flash.begin(), state.flash.end());
  for (std::size_t slot = 0; slot < EdidSlots; ++slot) {
    // Each EDID is preceded by its address so the parser can check the slot order.
    bytes.push_back(EdidAddresses[slot]);
    bytes.insert(bytes.end(), state.edids[slot].begin(), state.edids[slot].end());
  }
  return bytes;
}

std::optional<AccessoryState> ParseAccessoryState(std::span<const std::uint8_t> bytes) {
  // Checking the exact size first keeps every later fixed-offset read within the span.
  if (bytes.size() != StateBytesSize) return std::nullopt;
  if (std::memcmp(bytes.data(), StateMagic, sizeof StateMagic) != 0) return std::nullopt;
  if (bytes[4] != StateFormatVersion) return std::nullopt;
  // Only 0 and 1 are modes; a larger byte would give an enum value with no meaning.
  if (bytes[5] > static_cast<std::uint8_t>(AccessoryMode::Bootloader)) return std::nullopt;

  AccessoryState state;
  state.mode = static_cast<AccessoryMode>(bytes[5]);
  state.deviceCode = bytes[6];
  state.edidReadErrors = bytes[7];
  state.edidReadings = bytes[8];
  std::copy_n(bytes.begin() + FlashOffsetInBytes, AccessoryFlashSize, state.flash.begin());
  std::size_t at = FlashOffsetInBytes + AccessoryFlashSize;
  for (std::size_t slot = 0; slot < EdidSlots; ++slot) {
    // An address out of EdidAddresses order rejects the whole state, whatever the EDID bytes hold.
    if (bytes[at] != EdidAddresses[slot]) return std::nullopt;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1), EdidSize,
                state.edids[slot].begin());
    at += 1 + EdidSize;
  }
  return state;
}

}  // namespace nerova
