/*
 * Builds the accessory's EDID request packets and moves a 256-byte block over a DeviceLink.
 * ReadEdid and WriteEdid each open the link and send fixed-size chunks through Exchange, using
 * EdidExchangeSettings. Each stops at the first chunk that fails, then closes the link and reports
 * (0, 0) as progress on every path past a successful open. A complete read ends with a status
 * request whose result is not used.
 */
#include "edid/edid_transfer.h"

#include <algorithm>

namespace nerova {
namespace {

constexpr std::uint8_t ReadRequestCount = EdidBlockSize / EdidReadChunk;    // 16
constexpr std::uint8_t WriteRequestCount = EdidBlockSize / EdidWriteChunk;  // 32
// Read progress runs over offsets 0 to 240 against 255. The first report, with value 0, counts as
// "not shown" under EdidProgress's rule; the same holds for a write's first step.
constexpr int ReadProgressMaximum = 255;

}  // namespace

EdidReadRequestBytes EdidReadRequest(std::uint8_t address, std::uint8_t offset) {
  // The second byte is the number of bytes asked for, 16 (0x10).
  return {EdidReadOpcode, static_cast<std::uint8_t>(EdidReadChunk), address, offset};
}

EdidStatusRequestBytes EdidStatusRequest(std::uint8_t address) {
  // 256 - 16 = 240, which is 0xF0.
  const auto lastOffset = static_cast<std::uint8_t>(EdidBlockSize - EdidReadChunk);
  return {EdidStatusOpcode, static_cast<std::uint8_t>(EdidReadChunk), address, lastOffset, 0, 0, 0, 0};
}

EdidWriteRequestBytes EdidWriteRequest(std::uint8_t address, std::uint8_t offset,
                                       const EdidBlock& block) {
  EdidWriteRequestBytes request{EdidWriteOpcode,
                                static_cast<std::uint8_t>(std::tuple_size_v<EdidWriteRequestBytes>), address,
                                offset};
  // Reads block bytes offset to offset + 7, so offset must not exceed 248; WriteEdid's offsets run
  // from 0 to 248 in steps of 8.
  std::copy_n(block.begin() + offset, EdidWriteChunk, request.begin() + 4);
  return request;
}

ExchangeSettings EdidExchangeSettings(const LinkProfile& profile) {
  return {.threshold = 1,
          .timeoutMs = profile.replyWaitMs,
          .warnings = AllExchangeWarnings,
          .queueFailureEndsWait = false,
          .checkHandle = true};
}

EdidTransferOutcome ReadEdid(DeviceLink& link, std::uint8_t address, EdidBlock& block,
                             const EdidProgress& progress) {
  if (!OpenLink(link)) return EdidTransferOutcome::NotOpened;
  const ExchangeSettings settings = EdidExchangeSettings(link.context.profile);
  // One buffer serves both replies: 16 bytes for a read, of which the status reply uses 10.
  std::uint8_t reply[EdidReadReplyLength] = {};
  auto exchangeInFull = [&](const std::uint8_t* request, std::uint32_t length,
                            std::uint32_t replyLength) {
    std::uint32_t bytesRead = 0;
    const ExchangeOutcome outcome =
        Exchange(link, request, length, reply, replyLength, settings, &bytesRead);
    // A reply that comes short counts as a failure even when Exchange reports Replied.
    return outcome == ExchangeOutcome::Replied && bytesRead == replyLength;
  };

  EdidTransferOutcome outcome = EdidTransferOutcome::Complete;
  for (std::uint8_t chunk = 0; chunk < ReadRequestCount; ++chunk) {
    // At most 15 × 16 = 240, so the offset fits in a byte.
    const auto offset = static_cast<std::uint8_t>(chunk * EdidReadChunk);
    progress(offset, ReadProgressMaximum);
    const EdidReadRequestBytes request = EdidReadRequest(address, offset);
    if (!exchangeInFull(request.data(), request.size(), EdidReadReplyLength)) {
      outcome = EdidTransferOutcome::Incomplete;
      break;
    }
    // Copied only after a full reply, so a failed chunk leaves that part of the block as it was.
    std::copy_n(reply, EdidReadChunk, block.begin() + offset);
  }
  if (outcome == EdidTransferOutcome::Complete) {
    const EdidStatusRequestBytes status = EdidStatusRequest(address);
    // The result is not checked; the outcome stays Complete.
    exchangeInFull(status.data(), status.size(), EdidStatusReplyLength);
  }

  CloseLink(link);
  progress(0, 0);
  return outcome;
}

EdidTransferOutcome WriteEdid(DeviceLink& link, std::uint8_t address, const EdidBlock& block,
                              const EdidProgress& progress) {
  if (!OpenLink(link)) return EdidTransferOutcome::NotOpened;
  const ExchangeSettings settings = EdidExchangeSettings(link.context.profile);

  EdidTransferOutcome outcome = EdidTransferOutcome::Complete;
  for (std::uint8_t i = 0; i < WriteRequestCount; ++i) {
    progress(i, WriteRequestCount);
    const auto offset = static_cast<std::uint8_t>(i * EdidWriteChunk);
    const EdidWriteRequestBytes request = EdidWriteRequest(address, offset, block);
    std::uint8_t reply[EdidWriteReplyLength] = {};
    // Unlike a read, the write does not check how many reply bytes arrived, only that Exchange
    // reports Replied.
    if (Exchange(link, request.data(), request.size(), reply, EdidWriteReplyLength, settings) !=
        ExchangeOutcome::Replied) {
      outcome = EdidTransferOutcome::Incomplete;
      break;
    }
    // The pause follows every request, the last one included, before the link is closed.
    link.context.clock.Sleep(EdidWritePacingMs);
  }

  CloseLink(link);
  progress(0, 0);
  return outcome;
}

}  // namespace nerova
