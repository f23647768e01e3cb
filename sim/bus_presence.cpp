/*
 * Compares the accessory's bus flag and session number with those seen on the previous Follow,
 * reporting a departure and a return. It also writes the event lines the transports print.
 */
#include "sim/bus_presence.h"

namespace nerova {

BusPresence::BusPresence(SimulatedAccessory& accessory)
    : accessory_(accessory), onBus_(accessory.OnBus()), session_(accessory.Session()) {}

BusPresence::Change BusPresence::Follow() {
  const bool onBus = accessory_.OnBus();
  const std::uint32_t session = accessory_.Session();
  Change change;
  // A session change while the accessory stays on the bus counts as leaving and, on the next line,
  // as coming back at once.
  change.left = onBus_ && (!onBus || session != session_);
  change.back = onBus && (!onBus_ || change.left);
  onBus_ = onBus;
  session_ = session;
  return change;
}

void TellLeftBus(std::ostream& events) {
  events << "nerova-sim: left the bus (restarting)" << std::endl;
}

void TellBackOnBus(std::ostream& events, const SimulatedAccessory& accessory) {
  events << "nerova-sim: back on the bus as " << accessory.Serial();
  if (accessory.Mode() == AccessoryMode::Application) {
    const std::uint16_t version = StoredApplicationVersion(accessory.State());
    // The stored version's high byte is the major and its low byte the minor number: 0x0203 prints
    // 2.3.
    events << " (application " << (version >> 8) << '.' << (version & 0xFF) << ')';
  }
  events << std::endl;
}

}  // namespace nerova
