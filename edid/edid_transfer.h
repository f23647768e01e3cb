#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "devlink/device_link.h"
#include "devlink/exchange.h"
#include "edid/edid_block.h"

namespace nerova {

// The accessory's EDID requests. Offsets count from the start of the 256 bytes.
inline constexpr std::uint8_t EdidReadOpcode = 0x11;
inline constexpr std::uint8_t EdidWriteOpcode = 0x10;
inline constexpr std::uint8_t EdidStatusOpcode = 0x02;

inline constexpr std::size_t EdidReadChunk = 16;   // bytes per read request
inline constexpr std::size_t EdidWriteChunk = 8;   // bytes per write request
inline constexpr std::uint32_t EdidReadReplyLength = 16;
inline constexpr std::uint32_t EdidStatusReplyLength = 10;
inline constexpr std::uint32_t EdidWriteReplyLength = 1;
// The wait after each write request.
inline constexpr std::uint32_t EdidWritePacingMs = 50;

using EdidReadRequestBytes = std::array<std::uint8_t, 4>;
using EdidStatusRequestBytes = std::array<std::uint8_t, 8>;
using EdidWriteRequestBytes = std::array<std::uint8_t, 12>;

// 0x11, 0x10, address, offset: asks for 16 bytes from offset.
EdidReadRequestBytes EdidReadRequest(std::uint8_t address, std::uint8_t offset);
// 0x02, 0x10, address, 0xF0, four zeros: the accessory's error and reading counts.
EdidStatusRequestBytes EdidStatusRequest(std::uint8_t address);
// 0x10, 0x0C, address, offset, then the eight block bytes from offset.
EdidWriteRequestBytes EdidWriteRequest(std::uint8_t address, std::uint8_t offset,
                                       const EdidBlock& block);

// How every EDID exchange waits: for the first reply byte, up to the profile's
// ReplyWait, showing all four warnings, polling on after a failed queue check.
ExchangeSettings EdidExchangeSettings(const LinkProfile& profile);

// Progress of a transfer: steps done, steps in all. A value or maximum of 0 or less
// means the bar is not shown.
using EdidProgress = std::function<void(int value, int maximum)>;

enum class EdidTransferOutcome {
  NotOpened,   // OpenLink failed; nothing was sent
  Incomplete,  // an exchange failed or got no (full) reply; no request followed it
  Complete,
};

// Opens the link, reads the 256 bytes at `address` in sixteen requests, sends the
// status request and closes the link. Progress goes (offset, 255) before each read
// request and (0, 0) at the end. A chunk that fails, goes unanswered or comes short
// ends the transfer there: the link is closed and the block keeps, from that chunk
// on, what it held. The status reply is informational: once all sixteen chunks came
// in full the read is Complete, whatever the status exchange gives.
EdidTransferOutcome ReadEdid(DeviceLink& link, std::uint8_t address, EdidBlock& block,
                             const EdidProgress& progress);

// Opens the link, sends the block to `address` in thirty-two requests, each followed
// by a pause of EdidWritePacingMs, and closes the link. Progress goes (i, 32) before
// request i and (0, 0) at the end. The first request that fails or goes unanswered
// ends the transfer: the link is closed at once.
EdidTransferOutcome WriteEdid(DeviceLink& link, std::uint8_t address, const EdidBlock& block,
                              const EdidProgress& progress);

}  // namespace nerova
