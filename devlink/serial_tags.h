#pragma once

#include <cstddef>

#include "devlink/link_profile.h"

namespace nerova {

// The serial string the accessory reports while its bootloader runs.
inline constexpr char BootloaderSerial[] = "ar5w2~";

// Serial strings that mark the accessory running its application: slots of 10
// bytes, each a zero-terminated string; slot 0 filled, the others empty.
struct ApplicationSerialTags {
  static constexpr std::size_t MaxSlots = 20;
  static constexpr std::size_t SlotSize = 10;
  char slots[MaxSlots][SlotSize];
  std::size_t count;
};

// All slots zero, then slot 0 the decimal text of the profile's application tag.
void BuildApplicationSerialTags(const LinkProfile& profile, ApplicationSerialTags& tags);

// The first slot equal to serial (exact: same length, same bytes), or -1.
int MatchApplicationTag(const ApplicationSerialTags& tags, const char* serial);

// Not empty and ending in the tilde.
bool IsBootloaderModeSerial(const char* serial);

bool SameSerial(const char* a, const char* b);

}  // namespace nerova
