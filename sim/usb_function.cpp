/*
 * Presents a SimulatedAccessory as a USB function to any transport. Control sends vendor requests
 * to the accessory's open, close and flush calls, which also drive the open_ session flag, and
 * answers standard requests from the descriptors and the halt state. BulkOut gathers packets into
 * whole host writes for the accessory. BulkIn hands out reply bytes that PullReply takes from the
 * accessory one reply at a time, applying the stall fault as it does. inHalted_ is set by that
 * fault, reported by GET_STATUS and cleared by CLEAR_FEATURE, by SET_CONFIGURATION, by
 * SET_INTERFACE and by Reset. The fault counters writes_ and replies_ are never reset, so they
 * count over the whole run.
 */
#include "sim/usb_function.h"

#include <algorithm>

#include "build_settings.h"
#include "usb/vendor_requests.h"

namespace nerova {
namespace {

// bmRequestType values of the standard requests answered.
constexpr std::uint8_t ToDeviceIn = 0x80;
// Standard request types: interface recipient IN (0x81), endpoint recipient IN (0x82), and
// endpoint recipient host-to-device (0x02).
constexpr std::uint8_t ToInterfaceIn = 0x81;
constexpr std::uint8_t ToEndpointIn = 0x82;
constexpr std::uint8_t ToEndpointOut = 0x02;

enum StandardRequest : std::uint8_t {
  GetStatus = 0x00,
  ClearFeature = 0x01,
  GetDescriptor = 0x06,
};
// Feature selector for ENDPOINT_HALT in CLEAR_FEATURE's wValue.
constexpr std::uint16_t EndpointHalt = 0;

// 0x00 and 0x80 are the two directions of control endpoint 0; the others are the two bulk
// endpoints.
bool IsEndpoint(std::uint16_t index) {
  return index == 0x00 || index == 0x80 || index == usb_device::BulkIn ||
         index == usb_device::BulkOut;
}

// Cuts the answer to wLength and never pads it: an 18-byte device descriptor asked with wLength 8
// yields its first 8 bytes.
void Answer(std::vector<std::uint8_t> bytes, std::uint16_t length, std::vector<std::uint8_t>& in) {
  bytes.resize(std::min<std::size_t>(bytes.size(), length));
  in = std::move(bytes);
}

}  // namespace

UsbFunction::UsbFunction(SimulatedAccessory& accessory, UsbFaults faults)
    : accessory_(accessory), faults_(faults) {}

UsbIdentity UsbFunction::Identity() const {
  // bcdDevice reports the stored application version only in application mode; in any other mode
  // it is 0.
  const bool application = accessory_.Mode() == AccessoryMode::Application;
  return {
      settings::UsbVendorId, settings::UsbProductId,
      application ? BcdDeviceOf(StoredApplicationVersion(accessory_.State())) : std::uint16_t{0},
      accessory_.Product(), std::string(accessory_.Serial())};
}

bool UsbFunction::Control(const UsbSetup& setup, std::span<const std::uint8_t> out,
                          std::vector<std::uint8_t>& in) {
  // Cleared first, so a stall or a vendor request always leaves `in` empty.
  in.clear();
  if (setup.requestType == vendor_request::RequestType) {
    // Vendor requests have no data stage: OUT data makes the request stall without Vendor being
    // called.
    return out.empty() && Vendor(setup);
  }
  return Standard(setup, in);
}

bool UsbFunction::Standard(const UsbSetup& setup, std::vector<std::uint8_t>& in) {
  // GET_DESCRIPTOR is answered only with the device as recipient; any other recipient falls
  // through to a stall.
  if (setup.requestType == ToDeviceIn && setup.request == GetDescriptor) {
    auto descriptor = DescriptorFor(Identity(), setup.value);
    if (!descriptor) return false;
    Answer(std::move(*descriptor), setup.length, in);
    return true;
  }
  if (setup.request == GetStatus && setup.value == 0) {
    // Bus powered, no remote wake-up; an endpoint tells its halt.
    if (setup.requestType == ToDeviceIn && setup.index == 0) {
      Answer({0, 0}, setup.length, in);
      return true;
    }
    if (setup.requestType == ToInterfaceIn && setup.index == usb_device::InterfaceNumber) {
      Answer({0, 0}, setup.length, in);
      return true;
    }
    if (setup.requestType == ToEndpointIn && IsEndpoint(setup.index)) {
      // Only bulk IN can be halted; every other endpoint reports status 0.
      const bool halted = setup.index == usb_device::BulkIn && inHalted_;
      Answer({halted ? std::uint8_t{1} : std::uint8_t{0}, 0}, setup.length, in);
      return true;
    }
    return false;
  }
  if (setup.requestType == ToEndpointOut && setup.request == ClearFeature &&
      setup.value == EndpointHalt && setup.length == 0 && IsEndpoint(setup.index)) {
    // Clearing the halt of an endpoint that cannot halt succeeds and changes nothing.
    if (setup.index == usb_device::BulkIn) inHalted_ = false;
    return true;
  }
  return false;
}

bool UsbFunction::Vendor(const UsbSetup& setup) {
  // Each vendor request must have wIndex 0 and no data.
  if (setup.request != vendor_request::Request || setup.index != 0 || setup.length != 0) {
    return false;
  }
  switch (setup.value) {
    case vendor_request::Enable:
      // A host that went away without disabling leaves its session behind.
      CloseSession();
      // Enable stalls when the accessory refuses the host, and then open_ stays false.
      open_ = accessory_.HostOpened();
      return open_;
    case vendor_request::Disable:
      CloseSession();
      // The session is closed even when the failClose fault makes the request stall.
      return !accessory_.faults.failClose;
    case vendor_request::Flush:
      accessory_.HostFlushed();
      // A flush also drops what is left of a reply partly sent.
      replyLeft_.clear();
      return !accessory_.faults.failFlush;
    default:
      return false;
  }
}

// HostClosed is called only for an open session, so a repeated Disable, or a Detach after one,
// does not close it twice.
void UsbFunction::CloseSession() {
  if (open_) accessory_.HostClosed();
  open_ = false;
  replyLeft_.clear();
}

bool UsbFunction::SetConfiguration(std::uint8_t value) {
  // 0 (unconfigured) is accepted besides the one real configuration.
  if (value != 0 && value != usb_device::ConfigurationValue) return false;
  configuration_ = value;
  inHalted_ = false;
  return true;
}

bool UsbFunction::SetAltSetting(std::uint8_t interface, std::uint8_t alt) {
  if (interface != usb_device::InterfaceNumber || alt != 0) return false;
  inHalted_ = false;
  return true;
}

std::optional<std::uint8_t> UsbFunction::AltSetting(std::uint8_t interface) const {
  // Interface 0 has only alternate setting 0; any other interface has none.
  if (interface != usb_device::InterfaceNumber) return std::nullopt;
  return 0;
}

void UsbFunction::BulkOut(std::span<const std::uint8_t> packet) {
  // First packet of a new write: the buffer is restarted and the write counted. ++writes_ runs
  // whether or not the fault is set, and an unset fault never compares equal.
  if (!writing_) {
    writing_ = true;
    write_.clear();
    if (faults_.unplugDuringWrite == ++writes_) {
      // The first packet is taken, then the power goes; the rest never comes, and
      // the reply bytes not sent yet are lost with it.
      writing_ = false;
      replyLeft_.clear();
      accessory_.LosePower();
      return;
    }
  }
  write_.insert(write_.end(), packet.begin(), packet.end());
  // A short packet ends the write: 64 + 64 + 10 bytes deliver 138 bytes on the third packet. An
  // empty packet gives remainder 0, so it needs its own test; 64 + 64 + 0 delivers 128 bytes.
  if (packet.size() % usb_device::BulkPacketSize != 0 || packet.empty()) {
    writing_ = false;
    accessory_.HostWrote(write_);
    write_.clear();
  }
}

bool UsbFunction::PullReply() {
  // A reply partly sent is finished first, which keeps bytes of two replies from going out in one
  // IN answer.
  if (!replyLeft_.empty()) return true;
  if (!open_ || inHalted_ || !accessory_.TakeReadyReply(replyLeft_)) return false;
  // The swallowed reply still counts and its bytes are dropped; the halt is what BulkIn reports in
  // its place.
  if (faults_.stallReply == ++replies_) {
    replyLeft_.clear();
    inHalted_ = true;
    return false;
  }
  return true;
}

void UsbFunction::Unsend(std::span<const std::uint8_t> bytes) {
  // Returned bytes go in front of whatever remains of the current reply, so the order on the wire
  // is kept.
  replyLeft_.insert(replyLeft_.begin(), bytes.begin(), bytes.end());
}

UsbFunction::In UsbFunction::BulkIn(std::size_t length, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (inHalted_) return In::Stall;
  // A zero-length IN request gets an empty Data answer without taking a reply.
  if (length == 0) return In::Data;
  // PullReply may just have set the halt through the stall fault, so the halt is checked again to
  // tell Stall from Wait.
  if (!PullReply()) return inHalted_ ? In::Stall : In::Wait;
  const std::size_t taken = std::min(length, replyLeft_.size());
  bytes.assign(replyLeft_.begin(), replyLeft_.begin() + static_cast<std::ptrdiff_t>(taken));
  replyLeft_.erase(replyLeft_.begin(), replyLeft_.begin() + static_cast<std::ptrdiff_t>(taken));
  return In::Data;
}

// The session (open_) and any reply bytes left survive a bus reset; Detach is the call that drops
// them.
void UsbFunction::Reset() {
  configuration_ = 0;
  inHalted_ = false;
  writing_ = false;
  write_.clear();
}

void UsbFunction::Detach() {
  CloseSession();
  Reset();
}

}  // namespace nerova
