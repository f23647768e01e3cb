#pragma once

#include <cstddef>
#include <cstdint>

namespace nerova {

// SerialTagNumber: edidutil's application serial code; its window sets it to 2011.
extern std::uint16_t SerialTagNumber;

// What tells one program's device link from another's.
struct LinkProfile {
  // ReplyWait: the longest wait for a reply, in milliseconds.
  std::uint32_t replyWaitMs;
  // Slots of ApplicationSerialTags; slot 0 is the decimal text of *applicationTag.
  std::size_t tagSlots;
  const std::uint16_t* applicationTag;
  // The updaters' link: looks for the bootloader too, sets ApplicationFound, reads
  // the bootloader's information, stops at a device it does not know, reports a
  // failed count or an empty search, and counts the devices after a failed open.
  // Without it (edidutil) the link only looks for the application, passes over
  // unknown devices and stays silent where the updaters report.
  bool bootloaderBranch;
};

inline constexpr std::uint16_t UpdaterApplicationTag = 2011;

inline constexpr LinkProfile UpdaterProfile{100, 20, &UpdaterApplicationTag, true};
inline constexpr LinkProfile EdidUtilityProfile{3000, 11, &SerialTagNumber, false};

}  // namespace nerova
