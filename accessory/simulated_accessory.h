#pragma once

// The simulated accessory: the device end of every wire exchange, usable alone or
// behind SimulatedBus.
//
//   AccessoryState (accessory_state.h): the plain, persistent state: mode, device
//     code, 0xFC00-byte flash, the five EDIDs, counters. MakeAccessoryState builds
//     one; SerializeAccessoryState / ParseAccessoryState store and load it (format
//     version 1; the parse rejects malformed bytes).
//   SimulatedAccessory (this file): one device on an injected Clock. Device side:
//     OnBus, Serial, Product, HostOpened, HostWrote, HostFlushed, TakeReadyBytes
//     (or TakeReadyReply, one reply at a time), HostClosed, Session,
//     MillisecondsToNextEvent, LosePower. Model: State(), Mode(),
//     Transcript() (every host write, exact bytes; AccessoryOptions::recordTranscript
//     = false for a long-running device), public `faults`.
//   AccessoryFaults (accessory_faults.h): refused string fetch/open/flush/close,
//     silent, short and extra replies, a status byte for an opcode, reply latency,
//     one late reply, power lost after a page.
//   SimulatedBus (simulated_bus.h): UsbLibrary over any number of devices in order:
//       FakeClock clock;
//       SimulatedBus bus(clock);
//       bus.AddForeignDevice("XYZ");                       // index 0, answers nothing
//       SimulatedAccessory& dev = bus.AddAccessory(MakeAccessoryState(
//           AccessoryMode::Bootloader, 0x84, 0xFFFF));      // index 1
//       dev.faults.shortReply = 5;                          // a device fault
//       bus.FailCall(UsbEntryPoint::RxQueue, 3);            // the 3rd RxQueue fails
//     bus.LockViolations() counts entry-point calls made without UsbLock held.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "accessory/accessory_faults.h"
#include "accessory/accessory_state.h"
#include "platform/clock.h"

namespace nerova {

inline constexpr char ApplicationSerial[] = "2011";
inline constexpr char ApplicationProduct[] = "Nerova HDMI Accessory";
inline constexpr char BootloaderProduct[] = "Nerova Bootloader";

// The bootloader's information reply starts with these four bytes.
inline constexpr std::uint8_t AccessoryInfoPrefix[4] = {0x4E, 0x42, 0x01, 0x02};

// Status bytes of the accessory; 0 is success.
inline constexpr std::uint8_t StatusOk = 0x00;
inline constexpr std::uint8_t StatusKeysNotSet = 0x01;   // erase or write without flash keys
inline constexpr std::uint8_t StatusPageRefused = 0x02;  // protected page or beyond LastPage
inline constexpr std::uint8_t StatusBadRequest = 0x03;   // wrong keys, half or page number
inline constexpr std::uint8_t StatusEdidReadOnly = 0x01; // EDID write to 0xA0 or 0xB0
inline constexpr std::uint8_t StatusNoSuchEdid = 0x02;   // EDID write to an unknown address

struct AccessoryOptions {
  // Time from leaving the bus (a restart) to coming back.
  std::uint32_t restartDelayMs = 500;
  // A device of another kind: reports this serial string in every mode and
  // ignores every request (its writes are still recorded).
  std::optional<std::string> foreignSerial;
  // Keep every host write in Transcript(); a long-running device turns it off.
  bool recordTranscript = true;
};

struct AccessoryCounters {
  std::uint32_t restarts = 0;         // times it came back on the bus
  std::uint32_t ignoredRequests = 0;  // writes that were no request it knows
  std::uint32_t replies = 0;          // replies made (queued for the host), from 1
};

class SimulatedAccessory {
 public:
  explicit SimulatedAccessory(Clock& clock, AccessoryState state = MakeAccessoryState(),
                              AccessoryOptions options = {});

  // Device side, as a bus drives it. Every call first catches up with the clock
  // (a restart leaving or coming back); the clock is read only while something is
  // scheduled or when a reply has a latency.
  bool OnBus();
  std::string_view Serial() const;
  // In application mode the product name ends in the firmware version, " v2.1".
  std::string Product() const;
  // Starts a session; false when off the bus, already open or refusing (faults).
  bool HostOpened();
  // One write of the host: the exact bytes, one request. False when not open.
  bool HostWrote(std::span<const std::uint8_t> bytes);
  // Drops every reply byte not yet taken.
  void HostFlushed();
  // Appends the reply bytes ready now, in order, and returns how many. Bytes sent
  // before the device left the bus are still delivered.
  std::size_t TakeReadyBytes(std::vector<std::uint8_t>& out);
  // Appends the bytes of the first reply if it is ready now; false when none is.
  bool TakeReadyReply(std::vector<std::uint8_t>& out);
  void HostClosed();
  bool Opened() const { return opened_; }
  // Changes each time the device leaves the bus: a session of an earlier value is lost.
  std::uint32_t Session() const { return session_; }
  // Time until the next reply is ready or the device leaves or comes back; nothing
  // when nothing is scheduled.
  std::optional<std::uint32_t> MillisecondsToNextEvent();
  // Power is lost now: the device leaves the bus at once, with its session and the
  // replies not yet taken, keeps its flash and comes back after the restart delay
  // in the mode the flash gives (the application only when it is sealed with a
  // valid signature). Nothing happens while it is off the bus already.
  void LosePower();

  // The model.
  const AccessoryState& State() const { return state_; }
  AccessoryState& State() { return state_; }
  AccessoryMode Mode() const { return state_.mode; }
  bool FlashKeysSet() const { return keysSet_; }
  const AccessoryCounters& Counters() const { return counters_; }
  // Every write the host made, exact bytes, in order.
  const std::vector<std::vector<std::uint8_t>>& Transcript() const { return transcript_; }
  void ClearTranscript() { transcript_.clear(); }

  AccessoryFaults faults;

 private:
  struct TimedEvent {
    std::uint32_t start;
    std::uint32_t delay;
  };
  struct PendingReply {
    TimedEvent when;
    std::vector<std::uint8_t> bytes;
  };

  void CatchUp();
  bool Due(const TimedEvent& event);
  std::uint32_t Now();
  TimedEvent After(std::uint32_t delay);

  void Reply(std::vector<std::uint8_t> bytes);
  void LeaveBus(AccessoryMode nextMode);
  bool StatusFaultFor(std::uint8_t opcode, std::size_t statusBytes);

  void ServeApplication(std::span<const std::uint8_t> request);
  void ServeBootloader(std::span<const std::uint8_t> request);
  void EraseSelectedPage();
  void WriteHalfPage(std::span<const std::uint8_t> request);
  std::uint8_t CheckPageWritable() const;

  Clock& clock_;
  AccessoryState state_;
  AccessoryOptions options_;
  AccessoryCounters counters_;

  bool onBus_ = true;
  bool opened_ = false;
  std::uint32_t session_ = 0;
  std::deque<PendingReply> replies_;
  std::optional<TimedEvent> departure_;
  std::optional<TimedEvent> comeback_;
  AccessoryMode nextMode_ = AccessoryMode::Bootloader;
  // Read once per call while the call needs it.
  std::optional<std::uint32_t> now_;

  bool keysSet_ = false;
  std::uint8_t selectedPage_ = 0;

  std::vector<std::vector<std::uint8_t>> transcript_;
};

}  // namespace nerova
