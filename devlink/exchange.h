#pragma once

#include <cstdint>

#include "devlink/device_link.h"

namespace nerova {

// The exchange's warnings, any of which a caller may ask to be shown.
enum ExchangeWarning : unsigned {
  InvalidHandleWarning = 1u << 0,  // "Invalid Device Handle"
  SendWarning = 1u << 1,           // "Error Sending Code"
  QueueWarning = 1u << 2,          // "Error Checking Queue"
  ReadWarning = 1u << 3,           // "Error Reading Data"
};
inline constexpr unsigned AllExchangeWarnings =
    InvalidHandleWarning | SendWarning | QueueWarning | ReadWarning;

enum class WaitOutcome { ReplyQueued, TimeUp, QueueFailure };

struct WaitResult {
  WaitOutcome outcome;
  std::uint32_t queued;  // the last count of waiting bytes seen
};

// Polls the receive queue until `needed` bytes are waiting or `timeoutMs` have
// passed; the library's queue check does the waiting between polls. A failed check
// shows "Error Checking Queue" when asked and ends the wait when asked; either way
// the outcome is QueueFailure. Bytes the link owes to earlier requests
// (`lateReplyBytes`) are read and dropped as they arrive; they never count.
WaitResult WaitForReply(DeviceLink& link, std::uint32_t needed, std::uint32_t timeoutMs,
                        bool warnOnQueueFailure, bool queueFailureEndsWait);

struct ExchangeSettings {
  std::uint32_t threshold;   // bytes that must be waiting before the read
  std::uint32_t timeoutMs;   // ReplyWait
  unsigned warnings;         // ExchangeWarning bits to show
  bool queueFailureEndsWait;
  bool checkHandle;          // begin by refusing a link with no open device
};

enum class ExchangeOutcome {
  Failed,   // no open device, or a write, queue or read failure
  NoReply,  // fewer than the threshold came in time; nothing was read
  Replied,  // the reply was read
};

// Writes the request (none when length is 0), waits for the reply and reads
// `replyLength` bytes of it in one read. A reply that does not come in time is not
// a failure: the reply area keeps its content, and the whole reply (at least the
// threshold) is owed: later waits drop it, so it is never read for another. When
// `bytesRead` is given it receives the library's count of bytes read (0 unless
// Replied): with a threshold below the reply length a read may deliver fewer.
ExchangeOutcome Exchange(DeviceLink& link, const std::uint8_t* request, std::uint32_t requestLength,
                         std::uint8_t* reply, std::uint32_t replyLength,
                         const ExchangeSettings& settings, std::uint32_t* bytesRead = nullptr);

// The request just sent will be answered by `bytes` that nobody waits for.
inline void OweLateReply(DeviceLink& link, std::uint32_t bytes) { link.lateReplyBytes += bytes; }

// The result as the system reports it: true unless the exchange failed.
inline bool Succeeded(ExchangeOutcome outcome) { return outcome != ExchangeOutcome::Failed; }

}  // namespace nerova
