#pragma once

#include <cstdint>
#include <vector>

#include "accessory/simulated_accessory.h"
#include "platform/fake_clock.h"

namespace nerova {

// Drives one accessory from the device side, as a bus would, on a fake clock.
struct AccessoryDriver {
  explicit AccessoryDriver(AccessoryState state = MakeAccessoryState())
      : device(clock, std::move(state)) {
    device.HostOpened();
  }

  // Writes one request and returns the reply bytes ready at once.
  std::vector<std::uint8_t> Send(std::vector<std::uint8_t> request) {
    device.HostWrote(request);
    return Take();
  }
  std::vector<std::uint8_t> Take() {
    std::vector<std::uint8_t> out;
    device.TakeReadyBytes(out);
    return out;
  }

  FakeClock clock{1000};
  SimulatedAccessory device;
};

}  // namespace nerova
