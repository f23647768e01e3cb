#pragma once

#include <cstdint>
#include <ostream>

#include "accessory/simulated_accessory.h"

namespace nerova {

// Follows one accessory on and off the bus for a transport (the virtual bus, usbredir):
// a restart is a departure and, once the restart delay is over, a return.
class BusPresence {
 public:
  explicit BusPresence(SimulatedAccessory& accessory);

  struct Change {
    bool left = false;  // it went off the bus, or restarted, since the last look
    bool back = false;  // it is on the bus again after being away
  };
  // What changed since the last call (or since construction).
  Change Follow();
  bool OnBus() const { return onBus_; }

 private:
  SimulatedAccessory& accessory_;
  bool onBus_;
  std::uint32_t session_;
};

// The event lines of nerova-sim: "nerova-sim: left the bus (restarting)" and
// "nerova-sim: back on the bus as SERIAL", with " (application MAJOR.MINOR)" in
// application mode.
void TellLeftBus(std::ostream& events);
void TellBackOnBus(std::ostream& events, const SimulatedAccessory& accessory);

}  // namespace nerova
