#pragma once

#include <cstdint>
#include <memory>

#include "devlink/usb_library.h"
#include "platform/clock.h"

namespace nerova {

// How long the simulated accessory stays off the bus when it restarts.
inline constexpr std::uint32_t SimulatedRestartDelayMs = 200;
// The application it runs unless told otherwise: 1.0, older than either edition's image.
inline constexpr std::uint16_t SimulatedApplicationVersion = 0x0100;

// One simulated accessory on an in-process bus, running its application of the
// given version sealed with a valid signature.
std::unique_ptr<UsbLibrary> MakeSimulatedBackend(Clock& clock, std::uint16_t applicationVersion);

}  // namespace nerova
