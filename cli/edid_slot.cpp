/*
 * Resolves a slot from its name or from a four-character hex address such as 0xb4.
 */
#include "cli/edid_slot.h"

#include <charconv>

namespace nerova {

std::optional<EdidSlot> FindEdidSlot(std::string_view text) {
  // 0x100 cannot equal any uint8_t address, so text that is not a valid 0xNN can only match by
  // name.
  unsigned address = 0x100;
  if (text.size() == 4 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const auto [end, error] = std::from_chars(text.data() + 2, text.data() + 4, address, 16);
    if (error != std::errc() || end != text.data() + 4) address = 0x100;
  }
  for (const EdidSlot& slot : EdidSlots) {
    if (slot.name == text || slot.address == address) return slot;
  }
  return std::nullopt;
}

}  // namespace nerova
