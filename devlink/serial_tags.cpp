/*
 * Builds and queries the table of serial strings for the accessory's application mode. The table
 * is filled from a LinkProfile, searched by exact string comparison, and a separate check looks
 * only at a serial's last character.
 */
#include "devlink/serial_tags.h"

#include <cstdio>
#include <cstring>

namespace nerova {

std::uint16_t SerialTagNumber = 0;

void BuildApplicationSerialTags(const LinkProfile& profile, ApplicationSerialTags& tags) {
  std::memset(tags.slots, 0, sizeof tags.slots);
  tags.count = profile.tagSlots;
  // snprintf writes at most SlotSize - 1 characters plus the terminator, so longer decimal text is
  // cut short.
  std::snprintf(tags.slots[0], ApplicationSerialTags::SlotSize, "%d",
                static_cast<int>(*profile.applicationTag));
}

int MatchApplicationTag(const ApplicationSerialTags& tags, const char* serial) {
  for (std::size_t slot = 0; slot < tags.count; ++slot) {
    if (SameSerial(tags.slots[slot], serial)) return static_cast<int>(slot);
  }
  return -1;
}

bool IsBootloaderModeSerial(const char* serial) {
  const std::size_t length = std::strlen(serial);
  return length > 0 && serial[length - 1] == '~';
}

bool SameSerial(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

}  // namespace nerova
