/*
 * Runs one simulated device on lazily read clock ticks. Each host call first runs CatchUp, which
 * forgets the cached tick, applies a due departure (ending the session and resetting keys and the
 * selected page) and then a due comeback in the mode chosen when the departure was scheduled.
 * Requests go to the application or bootloader handlers, whose answers pass through Reply, where
 * the faults shape them before they join one ordered queue of timed replies. The take calls drain
 * that queue only from its front, and only while the front is due.
 */
#include "accessory/simulated_accessory.h"

#include <algorithm>

#include "devlink/serial_tags.h"

namespace nerova {

SimulatedAccessory::SimulatedAccessory(Clock& clock, AccessoryState state, AccessoryOptions options)
    : clock_(clock), state_(std::move(state)), options_(std::move(options)) {}

std::uint32_t SimulatedAccessory::Now() {
  // Cached so every check within one call sees the same tick; CatchUp clears it at the start of
  // each call.
  if (!now_) now_ = clock_.Ticks();
  return *now_;
}

SimulatedAccessory::TimedEvent SimulatedAccessory::After(std::uint32_t delay) {
  // A zero delay skips reading the clock; Due treats it as ready at once.
  return {delay == 0 ? 0 : Now(), delay};
}

bool SimulatedAccessory::Due(const TimedEvent& event) {
  // Unsigned subtraction keeps the elapsed time right across a wrap of the tick counter: start
  // 0xFFFFFFF0 and now 0x10 give 0x20.
  return event.delay == 0 || static_cast<std::uint32_t>(Now() - event.start) >= event.delay;
}

void SimulatedAccessory::CatchUp() {
  now_.reset();
  if (departure_ && Due(*departure_)) {
    const TimedEvent left = *departure_;
    departure_.reset();
    onBus_ = false;
    opened_ = false;
    keysSet_ = false;
    selectedPage_ = 0;
    ++session_;
    // Timed from when the leave was scheduled: with a reply latency of 20 and the default restart
    // delay of 500, the device is back 520 ms after that point. Replies already queued are kept.
    comeback_ = TimedEvent{left.start, left.delay + options_.restartDelayMs};
  }
  // Checked in the same call, so a comeback already due is applied right after the departure.
  if (comeback_ && Due(*comeback_)) {
    comeback_.reset();
    state_.mode = nextMode_;
    onBus_ = true;
    ++counters_.restarts;
  }
}

bool SimulatedAccessory::OnBus() {
  CatchUp();
  return onBus_;
}

std::string_view SimulatedAccessory::Serial() const {
  if (options_.foreignSerial) return *options_.foreignSerial;
  return state_.mode == AccessoryMode::Application ? ApplicationSerial : BootloaderSerial;
}

std::string SimulatedAccessory::Product() const {
  if (state_.mode != AccessoryMode::Application) return BootloaderProduct;
  const std::uint16_t version = StoredApplicationVersion(state_);
  return std::string(ApplicationProduct) + " v" + std::to_string(version >> 8) + '.' +
         std::to_string(version & 0xFF);
}

bool SimulatedAccessory::HostOpened() {
  CatchUp();
  if (!onBus_ || opened_ || faults.failOpen) return false;
  opened_ = true;
  // A new session starts with no bytes left over from an earlier one.
  replies_.clear();
  return true;
}

bool SimulatedAccessory::HostWrote(std::span<const std::uint8_t> bytes) {
  CatchUp();
  if (!onBus_ || !opened_) return false;
  // Recorded before the checks below, so ignored writes are in the transcript too.
  if (options_.recordTranscript) transcript_.emplace_back(bytes.begin(), bytes.end());
  // Once a departure is scheduled the device takes no more requests; an empty write is ignored
  // here, so the handlers never read request[0] of nothing.
  if (departure_ || options_.foreignSerial || bytes.empty()) {
    ++counters_.ignoredRequests;
    return true;
  }
  if (state_.mode == AccessoryMode::Application) {
    ServeApplication(bytes);
  } else {
    ServeBootloader(bytes);
  }
  return true;
}

void SimulatedAccessory::HostFlushed() {
  CatchUp();
  replies_.clear();
}

std::size_t SimulatedAccessory::TakeReadyBytes(std::vector<std::uint8_t>& out) {
  CatchUp();
  std::size_t taken = 0;
  // Stops at the first reply not yet due, even when a later one would be.
  while (!replies_.empty() && Due(replies_.front().when)) {
    const std::vector<std::uint8_t>& bytes = replies_.front().bytes;
    out.insert(out.end(), bytes.begin(), bytes.end());
    taken += bytes.size();
    replies_.pop_front();
  }
  return taken;
}

bool SimulatedAccessory::TakeReadyReply(std::vector<std::uint8_t>& out) {
  CatchUp();
  if (replies_.empty() || !Due(replies_.front().when)) return false;
  const std::vector<std::uint8_t>& bytes = replies_.front().bytes;
  out.insert(out.end(), bytes.begin(), bytes.end());
  replies_.pop_front();
  return true;
}

void SimulatedAccessory::HostClosed() {
  CatchUp();
  opened_ = false;
  replies_.clear();
}

std::optional<std::uint32_t> SimulatedAccessory::MillisecondsToNextEvent() {
  CatchUp();
  std::optional<std::uint32_t> next;
  auto consider = [&](const TimedEvent& event) {
    const std::uint32_t elapsed = event.delay == 0 ? 0 : Now() - event.start;
    // An event already due counts as 0 ms away.
    const std::uint32_t left = elapsed >= event.delay ? 0 : event.delay - elapsed;
    next = next ? std::min(*next, left) : left;
  };
  // Only the front reply matters, since none behind it can be taken earlier.
  if (!replies_.empty()) consider(replies_.front().when);
  if (departure_) consider(*departure_);
  if (comeback_) consider(*comeback_);
  return next;
}

void SimulatedAccessory::Reply(std::vector<std::uint8_t> bytes) {
  if (faults.silent) return;
  // Truncation comes before the extra bytes are added, so shortReply 5 with 2 extra bytes gives 7
  // bytes.
  if (faults.shortReply && bytes.size() > *faults.shortReply) bytes.resize(*faults.shortReply);
  bytes.insert(bytes.end(), faults.extraReplyBytes, ExtraReplyByte);
  // With shortReply 0 and no extra bytes nothing is queued and the reply is not counted.
  if (bytes.empty()) return;
  ++counters_.replies;
  std::uint32_t delay = faults.replyLatencyMs;
  // The counter is already raised, so replies count from 1: lateReply {3, 100} with a latency of
  // 10 makes the third reply ready 110 ms after its request.
  if (faults.lateReply && faults.lateReply->reply == counters_.replies) {
    delay += faults.lateReply->delayMs;
  }
  // A reply never overtakes the ones before it: TakeReadyBytes stops at the first
  // that is not ready.
  replies_.push_back({After(delay), std::move(bytes)});
}

void SimulatedAccessory::LosePower() {
  CatchUp();
  if (!onBus_) return;
  replies_.clear();
  nextMode_ = HasValidSignature(state_) ? AccessoryMode::Application : AccessoryMode::Bootloader;
  // A zero delay makes the departure due at once; the second CatchUp applies it, so the device is
  // off the bus on return.
  departure_ = TimedEvent{Now(), 0};
  CatchUp();
}

void SimulatedAccessory::LeaveBus(AccessoryMode nextMode) {
  nextMode_ = nextMode;
  // The start is always read: the comeback is timed from it.
  departure_ = TimedEvent{Now(), faults.replyLatencyMs};
}

bool SimulatedAccessory::StatusFaultFor(std::uint8_t opcode, std::size_t statusBytes) {
  if (!faults.statusFault || faults.statusFault->opcode != opcode) return false;
  // The status is repeated to the width of the normal status reply, and the caller then skips the
  // command.
  Reply(std::vector<std::uint8_t>(statusBytes, faults.statusFault->status));
  return true;
}

}  // namespace nerova
