#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace nerova {

// Replies of `opcode` carry `status` in place of their status bytes, and the
// command is not carried out.
struct StatusFault {
  std::uint8_t opcode;
  std::uint8_t status;
};

// The reply-th reply of the device (counted from 1 over its life) is ready delayMs
// later than it would be; the replies after it wait behind it.
struct LateReply {
  std::uint32_t reply;
  std::uint32_t delayMs;
};

// The faults one device shows, all off by default. Set them on
// SimulatedAccessory::faults at any time.
struct AccessoryFaults {
  // The library calls the device itself refuses.
  bool failSerialFetch = false;
  bool failProductFetch = false;
  bool failOpen = false;
  bool failFlush = false;
  bool failClose = false;  // the close is reported failed; the device is closed anyway

  // Replies.
  bool silent = false;                      // carries out requests, never answers
  std::optional<std::size_t> shortReply;    // only the first k bytes of each reply
  std::size_t extraReplyBytes = 0;          // so many ExtraReplyByte after each reply
  std::optional<StatusFault> statusFault;
  std::uint32_t replyLatencyMs = 0;         // replies are ready this long after the request
  std::optional<LateReply> lateReply;

  // After page N's second half is written and answered, power is lost: the device
  // leaves the bus, keeps its flash and comes back as the bootloader.
  std::optional<std::uint8_t> powerLossAfterPage;
};

inline constexpr std::uint8_t ExtraReplyByte = 0xEE;

}  // namespace nerova
