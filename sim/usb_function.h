#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "accessory/simulated_accessory.h"
#include "sim/usb_descriptors.h"
#include "sim/usb_faults.h"

namespace nerova {

// The setup packet of a control transfer.
struct UsbSetup {
  std::uint8_t requestType;
  std::uint8_t request;
  std::uint16_t value;
  std::uint16_t index;
  std::uint16_t length;
};

// The simulated accessory as a USB device, whatever carries it to a host: the
// standard and vendor control requests, the framing of host writes on bulk OUT and
// of replies on bulk IN, the IN endpoint's halt, and the USB faults. It decides
// nothing the accessory answers: requests and reply bytes go through the accessory's
// device-side calls, as on the virtual bus.
class UsbFunction {
 public:
  explicit UsbFunction(SimulatedAccessory& accessory, UsbFaults faults = {});

  // Ids, version and strings as the accessory stands now.
  UsbIdentity Identity() const;

  // One control transfer with its OUT data. True when it succeeds, with the data of
  // an IN request (at most setup.length bytes) in `in`; false when it stalls.
  // Answered: GET_DESCRIPTOR, GET_STATUS, CLEAR_FEATURE(ENDPOINT_HALT), and the
  // accessory's vendor requests (enable, disable, flush).
  bool Control(const UsbSetup& setup, std::span<const std::uint8_t> out,
               std::vector<std::uint8_t>& in);

  // SET_CONFIGURATION, SET_INTERFACE and what GET_CONFIGURATION and GET_INTERFACE
  // report. The setters are false for a value the device does not have.
  bool SetConfiguration(std::uint8_t value);
  std::uint8_t Configuration() const { return configuration_; }
  bool SetAltSetting(std::uint8_t interface, std::uint8_t alt);
  std::optional<std::uint8_t> AltSetting(std::uint8_t interface) const;

  // One packet on bulk OUT. A host write is the packets up to and including one whose
  // length is not a multiple of the packet size (a zero-length one included); the
  // accessory gets each whole write once.
  void BulkOut(std::span<const std::uint8_t> packet);

  enum class In { Data, Wait, Stall };
  // The answer to one bulk IN request of up to `length` bytes: Data with the next
  // reply bytes (never bytes of two replies at once), Wait while there are none for
  // an enabled host, or Stall while the endpoint is halted.
  In BulkIn(std::size_t length, std::vector<std::uint8_t>& bytes);

  // Puts bytes a bulk IN answer carried back in front of the reply bytes: the host
  // never took them (its request was cancelled while the answer was on its way).
  void Unsend(std::span<const std::uint8_t> bytes);

  // Whether reply bytes for the enabled host are ready and not sent yet (a reply
  // that the stall fault swallows is none).
  bool ReplyWaiting() { return PullReply(); }

  // A bus reset: the device is unconfigured, halts are cleared and a write in
  // progress is dropped.
  void Reset();
  // The host lost the device (unplugged, or its connection ended): the host's
  // session is closed and everything held for it dropped.
  void Detach();

 private:
  bool Standard(const UsbSetup& setup, std::vector<std::uint8_t>& in);
  bool Vendor(const UsbSetup& setup);
  void CloseSession();
  // Makes the next ready reply the one being sent unless one is; false when there is
  // none to send (none ready, no enabled host, or the endpoint halted).
  bool PullReply();

  SimulatedAccessory& accessory_;
  const UsbFaults faults_;

  bool open_ = false;  // a host enabled the device and has not disabled it
  std::uint8_t configuration_ = 0;
  bool inHalted_ = false;
  std::vector<std::uint8_t> replyLeft_;  // bytes of the reply being sent
  std::vector<std::uint8_t> write_;      // the host write being received
  bool writing_ = false;
  std::uint32_t writes_ = 0;   // host writes begun, over the run
  std::uint32_t replies_ = 0;  // replies taken from the accessory, over the run
};

}  // namespace nerova
