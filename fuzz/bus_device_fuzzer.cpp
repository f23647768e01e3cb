// nerova-sim on the virtual bus against a hostile local program: up to three
// connections to the device's socket send any bytes, in any order, closing and
// reconnecting, while the accessory's clock moves on (restarts included). The input
// is a script of socket_script.h.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "accessory/simulated_accessory.h"
#include "fuzz/socket_script.h"
#include "platform/fake_clock.h"
#include "sim/bus_device.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nerova;
  static const std::string socketPath = fuzz::SocketFolder() + "/device.sock";

  FakeClock clock;
  AccessoryOptions options;
  options.recordTranscript = false;
  SimulatedAccessory accessory(clock, MakeAccessoryState(), options);
  std::ostringstream events;
  BusDevice device(accessory, socketPath, events);
  std::string reason;
  if (!device.Start(reason)) std::abort();

  fuzz::Clients clients(3);
  fuzz::Script script(data, size, clients.Count());
  fuzz::Play(script, clients, socketPath, clock,
             [&](std::string& why) { return device.Step(0, why); });
  return 0;
}
