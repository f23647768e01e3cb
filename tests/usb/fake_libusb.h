#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "usb/libusb_calls.h"

namespace nerova {

// The fake's devices and handles stand where libusb's would.
struct LibusbDevice {
  std::uint16_t vendorId;
  std::uint16_t productId;
  std::string serial;  // empty: no serial string descriptor
  std::string product;
  std::vector<LibusbEndpoint> endpoints;
};
struct LibusbHandle {
  LibusbDevice* device;
};

// Stands in for libusb: attached devices, scripted IN packets, injected errors and a
// log of the calls made (bulk IN reads are not logged: the reader makes many). As
// libusb does where no udev tells it of changes, it lists the devices attached when
// it was last started.
class FakeLibusb final : public LibusbCalls {
 public:
  // A device with one bulk IN 0x81 and one bulk OUT 0x01 of 64 bytes.
  static LibusbDevice Accessory(std::string serial, std::string product);

  void Attach(LibusbDevice device);
  // Every later call of that name ("Init", "ListDevices", "Open", "StringAscii",
  // "InterfaceEndpoints", "SetAutoDetach", "ClaimInterface", "ControlOut",
  // "BulkOut", "BulkIn") fails with the libusb error.
  void Fail(const std::string& call, int error);
  // Only the next call of that name fails.
  void FailOnce(const std::string& call, int error);
  void Heal();
  // The next bulk IN transfers deliver these bytes, one packet each; a packet in
  // flight for `inFlightMs` is taken from the device at once but handed to the
  // reader only then. The device's flush request drops the packets not yet taken.
  void Deliver(std::vector<std::uint8_t> packet, unsigned inFlightMs = 0);
  // Packets the device still holds.
  std::size_t Undelivered() const;
  // The device is gone: every call on a handle fails with LIBUSB_ERROR_NO_DEVICE.
  void Unplug();

  std::vector<std::string> Log() const;
  void ClearLog();
  std::vector<std::vector<std::uint8_t>> Outbound() const;  // bulk OUT payloads in order
  int OpenHandles() const;
  int References() const;

  int Init() override;
  void Exit() override;
  int ListDevices(std::vector<LibusbDeviceEntry>& devices) override;
  void Unref(LibusbDevice* device) override;
  int InterfaceEndpoints(LibusbDevice* device, int number,
                         std::vector<LibusbEndpoint>& endpoints) override;
  int Open(LibusbDevice* device, LibusbHandle*& handle) override;
  void Close(LibusbHandle* handle) override;
  int StringAscii(LibusbHandle* handle, std::uint8_t index, char* buffer, int size) override;
  int SetAutoDetach(LibusbHandle* handle) override;
  int ClaimInterface(LibusbHandle* handle, int number) override;
  int ReleaseInterface(LibusbHandle* handle, int number) override;
  int ControlOut(LibusbHandle* handle, std::uint8_t requestType, std::uint8_t request,
                 std::uint16_t value, std::uint16_t index, unsigned timeoutMs) override;
  int Bulk(LibusbHandle* handle, std::uint8_t endpoint, std::uint8_t* data, int length,
           int& transferred, unsigned timeoutMs) override;
  int ClearHalt(LibusbHandle* handle, std::uint8_t endpoint) override;

 private:
  // The injected error of a call, or 0; also logs the call.
  int Enter(const std::string& call, const std::string& entry);

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<LibusbDevice>> devices_;
  std::map<std::string, int> failures_;
  std::map<std::string, int> failuresOnce_;
  struct Packet {
    std::vector<std::uint8_t> bytes;
    unsigned inFlightMs;
  };
  std::deque<Packet> inbound_;
  std::size_t listed_ = 0;  // devices attached at the last Init
  std::vector<std::vector<std::uint8_t>> outbound_;
  std::vector<std::string> log_;
  bool unplugged_ = false;
  int openHandles_ = 0;
  int references_ = 0;
};

}  // namespace nerova
