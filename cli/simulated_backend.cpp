/*
 * Builds an in-process bus holding one simulated accessory in application mode with the given
 * version and a SimulatedRestartDelayMs restart delay, and returns the bus as the UsbLibrary.
 */
#include "cli/simulated_backend.h"

#include "accessory/simulated_bus.h"

namespace nerova {

std::unique_ptr<UsbLibrary> MakeSimulatedBackend(Clock& clock, std::uint16_t applicationVersion) {
  AccessoryOptions options;
  options.restartDelayMs = SimulatedRestartDelayMs;
  auto bus = std::make_unique<SimulatedBus>(clock);
  bus->AddAccessory(MakeAccessoryState(AccessoryMode::Application, DefaultDeviceCode,
                                       applicationVersion),
                    options);
  return bus;
}

}  // namespace nerova
