/*
 * Carries out request and reply exchanges over an open DeviceLink. Exchange writes the request,
 * WaitForReply polls the receive queue until enough bytes are waiting or time runs out, and a
 * single UsbRead fetches the reply. link.lateReplyBytes ties the calls together: a timed-out or
 * short reply adds to it, and later waits drain it through DropLateBytes before counting.
 */
#include "devlink/exchange.h"

#include <algorithm>

#include "devlink/locked_calls.h"

namespace nerova {
namespace {

// Reads and drops up to `waiting` of the bytes owed to earlier requests; `waiting`
// then counts what is left for this wait. False when a read fails.
bool DropLateBytes(DeviceLink& link, std::uint32_t& waiting) {
  std::uint8_t discard[64];
  // For example, with 10 bytes owed and 25 waiting, 10 are read and dropped, leaving waiting at 15
  // and the debt at 0. Debts above 64 bytes take several reads.
  while (link.lateReplyBytes > 0 && waiting > 0) {
    const std::uint32_t asked =
        std::min({link.lateReplyBytes, waiting, static_cast<std::uint32_t>(sizeof discard)});
    std::uint32_t got = 0;
    if (UsbRead(link.context.usb, link.handle, discard, asked, got) != UsbSuccess) return false;
    if (got == 0) break;
    link.lateReplyBytes -= got;
    waiting -= got;
  }
  return true;
}

}  // namespace

WaitResult WaitForReply(DeviceLink& link, std::uint32_t needed, std::uint32_t timeoutMs,
                        bool warnOnQueueFailure, bool queueFailureEndsWait) {
  LinkContext& context = link.context;
  std::uint32_t queued = 0;
  bool queueFailed = false;
  const std::uint32_t start = context.clock.Ticks();
  while (queued < needed) {
    // The unsigned subtraction keeps the elapsed time right even when the tick counter wraps.
    if (static_cast<std::uint32_t>(context.clock.Ticks() - start) >= timeoutMs) break;
    std::uint32_t waiting = 0;
    std::uint32_t queueStatus = 0;
    if (UsbRxQueue(context.usb, link.handle, waiting, queueStatus) == UsbSuccess &&
        DropLateBytes(link, waiting)) {
      // `queued` is replaced on each poll rather than added to, because each poll reports the
      // whole queue after draining.
      queued = waiting;
      continue;
    }
    // A failed queue check or a failed drain read both count here. Without queueFailureEndsWait,
    // polling goes on until enough bytes wait or time runs out.
    queueFailed = true;
    if (warnOnQueueFailure) context.alerts.Warning("Error Checking Queue", BlankCaption);
    if (queueFailureEndsWait) break;
  }
  // A single failed poll marks the whole wait as QueueFailure, even if the bytes arrived later.
  if (queueFailed) return {WaitOutcome::QueueFailure, queued};
  if (queued >= needed) return {WaitOutcome::ReplyQueued, queued};
  return {WaitOutcome::TimeUp, queued};
}

ExchangeOutcome Exchange(DeviceLink& link, const std::uint8_t* request, std::uint32_t requestLength,
                         std::uint8_t* reply, std::uint32_t replyLength,
                         const ExchangeSettings& settings, std::uint32_t* bytesRead) {
  LinkContext& context = link.context;
  std::uint32_t read = 0;
  // Zeroing this first means every early return reports 0 bytes read.
  if (bytesRead != nullptr) *bytesRead = 0;
  auto warn = [&](unsigned warning, const char* text) {
    if (settings.warnings & warning) context.alerts.Warning(text, BlankCaption);
  };

  if (settings.checkHandle && link.handle == NoDevice) {
    warn(InvalidHandleWarning, "Invalid Device Handle");
    return ExchangeOutcome::Failed;
  }
  if (requestLength > 0) {
    std::uint32_t written = 0;
    if (UsbWrite(context.usb, link.handle, request, requestLength, written) != UsbSuccess) {
      warn(SendWarning, "Error Sending Code");
      return ExchangeOutcome::Failed;
    }
  }

  const WaitResult wait = WaitForReply(link, settings.threshold, settings.timeoutMs,
                                       settings.warnings & QueueWarning,
                                       settings.queueFailureEndsWait);
  if (wait.outcome == WaitOutcome::QueueFailure) return ExchangeOutcome::Failed;
  if (wait.outcome == WaitOutcome::TimeUp) {
    // The whole reply is owed, but at least the threshold. With threshold 4 and reply 64, 64 bytes
    // are owed; with threshold 8 and reply 0, 8 are owed.
    OweLateReply(link, std::max(settings.threshold, replyLength));
    return ExchangeOutcome::NoReply;
  }
  // With no reply length, the queued bytes alone are the answer and nothing is read.
  if (replyLength == 0) return ExchangeOutcome::Replied;

  if (UsbRead(context.usb, link.handle, reply, replyLength, read) != UsbSuccess) {
    warn(ReadWarning, "Error Reading Data");
    return ExchangeOutcome::Failed;
  }
  // The part of the reply that the read did not get comes late.
  if (read < replyLength) OweLateReply(link, replyLength - read);
  if (bytesRead != nullptr) *bytesRead = read;
  return ExchangeOutcome::Replied;
}

}  // namespace nerova
