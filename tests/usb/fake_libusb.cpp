#include "tests/usb/fake_libusb.h"

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace nerova {

LibusbDevice FakeLibusb::Accessory(std::string serial, std::string product) {
  return {
      0x10C4, 0xEA61, std::move(serial), std::move(product), {{0x81, 0x02, 64}, {0x01, 0x02, 64}}};
}

void FakeLibusb::Attach(LibusbDevice device) {
  std::lock_guard lock(mutex_);
  devices_.push_back(std::make_unique<LibusbDevice>(std::move(device)));
}

void FakeLibusb::Fail(const std::string& call, int error) {
  std::lock_guard lock(mutex_);
  failures_[call] = error;
}

void FakeLibusb::FailOnce(const std::string& call, int error) {
  std::lock_guard lock(mutex_);
  failuresOnce_[call] = error;
}

void FakeLibusb::Heal() {
  std::lock_guard lock(mutex_);
  failures_.clear();
  failuresOnce_.clear();
}

void FakeLibusb::Deliver(std::vector<std::uint8_t> packet, unsigned inFlightMs) {
  std::lock_guard lock(mutex_);
  inbound_.push_back({std::move(packet), inFlightMs});
}

std::size_t FakeLibusb::Undelivered() const {
  std::lock_guard lock(mutex_);
  return inbound_.size();
}

void FakeLibusb::Unplug() {
  std::lock_guard lock(mutex_);
  unplugged_ = true;
}

std::vector<std::string> FakeLibusb::Log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void FakeLibusb::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
  outbound_.clear();
}

std::vector<std::vector<std::uint8_t>> FakeLibusb::Outbound() const {
  std::lock_guard lock(mutex_);
  return outbound_;
}

int FakeLibusb::OpenHandles() const {
  std::lock_guard lock(mutex_);
  return openHandles_;
}

int FakeLibusb::References() const {
  std::lock_guard lock(mutex_);
  return references_;
}

// Called only with mutex_ held. An empty entry skips the log, which keeps Init, ListDevices,
// InterfaceEndpoints, StringAscii and bulk IN out of it. A one-shot failure is erased as it is
// returned, so the next call of that name falls through to failures_ or to 0.
int FakeLibusb::Enter(const std::string& call, const std::string& entry) {
  if (!entry.empty()) log_.push_back(entry);
  if (const auto once = failuresOnce_.find(call); once != failuresOnce_.end()) {
    const int error = once->second;
    failuresOnce_.erase(once);
    return error;
  }
  const auto failure = failures_.find(call);
  return failure == failures_.end() ? 0 : failure->second;
}

int FakeLibusb::Init() {
  std::lock_guard lock(mutex_);
  if (const int error = Enter("Init", "")) return error;
  // A failed Init returns before this line, leaving the earlier snapshot in place; devices
  // attached after this are listed only after another Init.
  listed_ = devices_.size();
  return 0;
}

void FakeLibusb::Exit() {}

int FakeLibusb::ListDevices(std::vector<LibusbDeviceEntry>& devices) {
  std::lock_guard lock(mutex_);
  if (const int error = Enter("ListDevices", "")) return error;
  // Each reported entry adds one reference that Unref must give back.
  for (std::size_t i = 0; i < listed_; ++i) {
    LibusbDevice* device = devices_[i].get();
    // The fourth field is 3 when the device has a serial and 0 otherwise, and StringAscii answers
    // index 3 with the serial and any other index with the product. The last field is the count of
    // entries already in `devices` plus 2, so the first device listed into an empty vector gets 2.
    devices.push_back({device, device->vendorId, device->productId,
                       static_cast<std::uint8_t>(device->serial.empty() ? 0 : 3),
                       static_cast<std::uint8_t>(2), 1,
                       static_cast<std::uint8_t>(devices.size() + 2)});
    ++references_;
  }
  return 0;
}

void FakeLibusb::Unref(LibusbDevice*) {
  std::lock_guard lock(mutex_);
  --references_;
}

int FakeLibusb::InterfaceEndpoints(LibusbDevice* device, int number,
                                   std::vector<LibusbEndpoint>& endpoints) {
  std::lock_guard lock(mutex_);
  if (const int error = Enter("InterfaceEndpoints", "")) return error;
  // Only interface 0 has endpoints; any other number succeeds and leaves `endpoints` untouched.
  if (number == 0) endpoints = device->endpoints;
  return 0;
}

int FakeLibusb::Open(LibusbDevice* device, LibusbHandle*& handle) {
  std::lock_guard lock(mutex_);
  if (const int error = Enter("Open", "Open")) return error;
  // The injected error is checked first, so Fail can replace the NO_DEVICE answer after Unplug.
  if (unplugged_) return LIBUSB_ERROR_NO_DEVICE;
  // Each handle is allocated here and deleted in Close, which keeps openHandles_ balanced.
  handle = new LibusbHandle{device};
  ++openHandles_;
  return 0;
}

void FakeLibusb::Close(LibusbHandle* handle) {
  std::lock_guard lock(mutex_);
  // Close is logged unconditionally and cannot be made to fail, not even after Unplug.
  log_.push_back("Close");
  delete handle;
  --openHandles_;
}

int FakeLibusb::StringAscii(LibusbHandle* handle, std::uint8_t index, char* buffer, int size) {
  std::lock_guard lock(mutex_);
  if (const int error = Enter("StringAscii", "")) return error;
  const std::string& text = index == 3 ? handle->device->serial : handle->device->product;
  // At most size - 1 characters are copied so the terminator fits: a 4-character serial in a
  // buffer of 3 yields 2 characters and returns 2.
  const int length = std::min(static_cast<int>(text.size()), size - 1);
  std::memcpy(buffer, text.data(), static_cast<std::size_t>(length));
  buffer[length] = '\0';
  return length;
}

int FakeLibusb::SetAutoDetach(LibusbHandle*) {
  std::lock_guard lock(mutex_);
  return Enter("SetAutoDetach", "SetAutoDetach");
}

int FakeLibusb::ClaimInterface(LibusbHandle*, int number) {
  std::lock_guard lock(mutex_);
  return Enter("ClaimInterface", "ClaimInterface " + std::to_string(number));
}

int FakeLibusb::ReleaseInterface(LibusbHandle*, int number) {
  std::lock_guard lock(mutex_);
  // Not open to injection: it is always logged and fails only after Unplug.
  log_.push_back("ReleaseInterface " + std::to_string(number));
  return unplugged_ ? LIBUSB_ERROR_NO_DEVICE : 0;
}

int FakeLibusb::ControlOut(LibusbHandle*, std::uint8_t requestType, std::uint8_t request,
                           std::uint16_t value, std::uint16_t index, unsigned) {
  std::lock_guard lock(mutex_);
  char entry[48];
  std::snprintf(entry, sizeof entry, "ControlOut %02X %02X %04X %04X", requestType, request, value,
                index);
  if (const int error = Enter("ControlOut", entry)) return error;
  if (unplugged_) return LIBUSB_ERROR_NO_DEVICE;
  // The fake treats this request as the device's flush. It drops only packets still in inbound_,
  // not one already popped by a bulk IN and still in flight.
  if (requestType == 0x40 && request == 0x02 && value == 0x0001) inbound_.clear();
  return 0;
}

int FakeLibusb::Bulk(LibusbHandle*, std::uint8_t endpoint, std::uint8_t* data, int length,
                     int& transferred, unsigned) {
  transferred = 0;
  unsigned inFlight = 0;
  {
    std::lock_guard lock(mutex_);
    // Endpoints with bit 7 clear are OUT; the whole buffer is recorded and reported as transferred
    // in one call.
    if ((endpoint & 0x80) == 0) {
      char entry[32];
      std::snprintf(entry, sizeof entry, "BulkOut %02X %d", endpoint, length);
      if (const int error = Enter("BulkOut", entry)) return error;
      if (unplugged_) return LIBUSB_ERROR_NO_DEVICE;
      outbound_.emplace_back(data, data + length);
      transferred = length;
      return 0;
    }
    // The empty entry keeps the reader's many polls out of the log.
    if (const int error = Enter("BulkIn", "")) return error;
    if (unplugged_) return LIBUSB_ERROR_NO_DEVICE;
    if (!inbound_.empty()) {
      const Packet packet = std::move(inbound_.front());
      inbound_.pop_front();
      // A packet longer than `length` is cut to fit, and the rest of it is lost.
      transferred = std::min(length, static_cast<int>(packet.bytes.size()));
      std::copy_n(packet.bytes.begin(), transferred, data);
      inFlight = packet.inFlightMs;
    }
  }
  // The in-flight wait runs after the lock is released, so Deliver, a flush and other calls go on
  // while the packet is out of inbound_ but not yet handed back.
  if (transferred > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(inFlight));
    return 0;
  }
  // With nothing to hand back, including a delivered packet of no bytes, the call waits 1 ms and
  // reports a timeout, so a reader polling in a loop does not spin.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return LIBUSB_ERROR_TIMEOUT;
}

int FakeLibusb::ClearHalt(LibusbHandle*, std::uint8_t endpoint) {
  std::lock_guard lock(mutex_);
  char entry[24];
  std::snprintf(entry, sizeof entry, "ClearHalt %02X", endpoint);
  log_.push_back(entry);
  // Like ReleaseInterface, this cannot be failed by injection; it fails only after Unplug.
  return unplugged_ ? LIBUSB_ERROR_NO_DEVICE : 0;
}

}  // namespace nerova
