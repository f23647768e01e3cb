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
  using fuzz::Step;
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
  Step step;
  while (script.Next(step)) {
    switch (step.kind) {
      case Step::Kind::Connect:
        clients.Connect(step.client, socketPath);
        break;
      case Step::Kind::Send:
        clients.Send(step.client, step.bytes);
        break;
      case Step::Kind::Close:
        clients.Close(step.client);
        break;
      case Step::Kind::Time:
        clock.Advance(step.milliseconds);
        break;
      case Step::Kind::Serve:
        break;
    }
    if (!device.Step(0, reason)) std::abort();
    clients.Drain();
  }
  return 0;
}
