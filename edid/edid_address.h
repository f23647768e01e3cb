#pragma once

#include <array>
#include <cstdint>

namespace nerova {

// The device address of the EDID selected in edidutil; 0xB0 at start.
extern std::uint8_t EdidDeviceAddress;
inline constexpr std::uint8_t CurrentEdidAddress = 0xB0;
inline constexpr std::uint8_t SinkEdidAddress = 0xA0;

// The EDIDs of the accessory a user chooses from, in the order of the selection.
struct EdidAddressEntry {
  const char* text;
  std::uint8_t address;
};
inline constexpr std::array<EdidAddressEntry, 5> EdidAddressEntries = {{
    {"Current EDID", CurrentEdidAddress},
    {"Sink EDID", SinkEdidAddress},
    {"Custom EDID 6", 0xB2},
    {"Custom EDID 7", 0xB4},
    {"Custom/Sink EDID 8", 0xB6},
}};

// Sets EdidDeviceAddress from an entry index; any other index leaves it unchanged.
void SelectEdidAddress(int index);

// The current and the sink EDID are read only.
bool EdidWritable(std::uint8_t address);

}  // namespace nerova
