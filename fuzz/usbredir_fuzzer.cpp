// nerova-sim --usbredir against any peer: what a peer sends on the usbredir socket
// is parsed by libusbredirparser and handed to the device's callbacks, which must
// hold whatever the packets say and in whatever order they come. Up to two peers
// take turns (one is served at a time) while the accessory's clock moves on. The
// input is a script of socket_script.h.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "accessory/simulated_accessory.h"
#include "fuzz/socket_script.h"
#include "platform/fake_clock.h"
#include "sim/usbredir_device.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nerova;
  using fuzz::Step;
  static const std::string socketPath = fuzz::SocketFolder() + "/usbredir.sock";

  FakeClock clock;
  AccessoryOptions options;
  options.recordTranscript = false;
  SimulatedAccessory accessory(clock, MakeAccessoryState(), options);
  std::ostringstream events;
  UsbredirDevice device(accessory, socketPath, events);
  std::string reason;
  if (!device.Start(reason)) std::abort();

  fuzz::Clients peers(2);
  fuzz::Script script(data, size, peers.Count());
  Step step;
  while (script.Next(step)) {
    switch (step.kind) {
      case Step::Kind::Connect:
        peers.Connect(step.client, socketPath);
        break;
      case Step::Kind::Send:
        peers.Send(step.client, step.bytes);
        break;
      case Step::Kind::Close:
        peers.Close(step.client);
        break;
      case Step::Kind::Time:
        clock.Advance(step.milliseconds);
        break;
      case Step::Kind::Serve:
        break;
    }
    if (!device.Step(0, reason)) std::abort();
    peers.Drain();
  }
  return 0;
}
