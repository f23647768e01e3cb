// nerova-sim --usbredir against any peer: what a peer sends on the usbredir socket
// is parsed by libusbredirparser and handed to the device's callbacks, which must
// hold whatever the packets say and in whatever order they come. Up to two peers
// take turns (one is served at a time) while the accessory's clock moves on. The
// input's first byte chooses the USB faults (UsbFaultsFrom), the rest is a script of
// socket_script.h.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "accessory/simulated_accessory.h"
#include "fuzz/socket_script.h"
#include "platform/fake_clock.h"
#include "sim/usbredir_device.h"

namespace {

// 0x80: the (bits 0-2, from 1)-th reply is a stall; 0x40: the device is unplugged during
// the (bits 3-5, from 1)-th host write.
nerova::UsbFaults UsbFaultsFrom(std::uint8_t selector) {
  nerova::UsbFaults faults;
  if ((selector & 0x80) != 0) faults.stallReply = (selector & 0x07) + 1u;
  if ((selector & 0x40) != 0) faults.unplugDuringWrite = ((selector >> 3) & 0x07) + 1u;
  return faults;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nerova;
  static const std::string socketPath = fuzz::SocketFolder() + "/usbredir.sock";
  if (size == 0) return 0;

  FakeClock clock;
  AccessoryOptions options;
  options.recordTranscript = false;
  SimulatedAccessory accessory(clock, MakeAccessoryState(), options);
  std::ostringstream events;
  UsbredirDevice device(accessory, socketPath, events, UsbFaultsFrom(data[0]));
  std::string reason;
  if (!device.Start(reason)) std::abort();

  fuzz::Clients peers(2);
  fuzz::Script script(data + 1, size - 1, peers.Count());
  fuzz::Play(script, peers, socketPath, clock,
             [&](std::string& why) { return device.Step(0, why); });
  return 0;
}
