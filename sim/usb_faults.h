#pragma once

#include <cstdint>
#include <optional>

namespace nerova {

// The faults of the USB device in front of the accessory (nerova-sim --usbredir), all
// off by default. The accessory's own faults stay in AccessoryFaults; these only
// shape what the USB side carries.
struct UsbFaults {
  // During the N-th host write (counted from 1 over the run, across restarts), after
  // its first packet, the device is unplugged as by a power loss: the write never
  // reaches the accessory, which comes back after the restart delay. Fires once.
  std::optional<std::uint32_t> unplugDuringWrite;
  // The N-th reply (counted from 1 over the run) is not sent: the bulk IN endpoint
  // answers with a stall in its place and stays halted until the host clears the
  // halt with CLEAR_FEATURE(ENDPOINT_HALT).
  std::optional<std::uint32_t> stallReply;
};

}  // namespace nerova
