#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "edid/edid_address.h"

namespace nerova {

// One of the accessory's EDIDs as the command line names it.
struct EdidSlot {
  std::string_view name;
  std::uint8_t address;
};

// In the order of edidutil's selection.
inline constexpr std::array<EdidSlot, EdidAddressEntries.size()> EdidSlots = {{
    {"current", EdidAddressEntries[0].address},
    {"sink", EdidAddressEntries[1].address},
    {"custom6", EdidAddressEntries[2].address},
    {"custom7", EdidAddressEntries[3].address},
    {"custom8", EdidAddressEntries[4].address},
}};

// The slot a name or an address (0xb4, in either case) stands for.
std::optional<EdidSlot> FindEdidSlot(std::string_view text);

}  // namespace nerova
