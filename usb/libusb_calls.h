#pragma once

#include <cstdint>
#include <vector>

namespace nerova {

// Opaque stand-ins for libusb's device and device handle.
struct LibusbDevice;
struct LibusbHandle;

struct LibusbDeviceEntry {
  LibusbDevice* device;
  std::uint16_t vendorId;
  std::uint16_t productId;
  std::uint8_t serialIndex;  // string descriptor indices; 0 when absent
  std::uint8_t productIndex;
  std::uint8_t busNumber;
  std::uint8_t address;
};

struct LibusbEndpoint {
  std::uint8_t address;     // bit 7 set for IN
  std::uint8_t attributes;  // bits 0-1: transfer type (2 = bulk)
  std::uint16_t maxPacketSize;
};

// The few libusb calls the backend makes, so that tests can stand in for the USB
// stack. Results are libusb's: 0 (or a count) for success, a negative
// LIBUSB_ERROR_* code for failure. Implementations may be called from the backend's
// reader threads at the same time as from the caller's thread.
class LibusbCalls {
 public:
  virtual ~LibusbCalls() = default;

  // Starts libusb; after Exit, Init starts it afresh and lists the devices present
  // then, whether or not a hotplug source (udev) tells it of changes.
  virtual int Init() = 0;
  virtual void Exit() = 0;
  // Every attached device, each holding a reference the caller gives back with Unref.
  virtual int ListDevices(std::vector<LibusbDeviceEntry>& devices) = 0;
  virtual void Unref(LibusbDevice* device) = 0;
  // The endpoints of interface `number`, alternate setting 0, of the active configuration.
  virtual int InterfaceEndpoints(LibusbDevice* device, int number,
                                 std::vector<LibusbEndpoint>& endpoints) = 0;
  virtual int Open(LibusbDevice* device, LibusbHandle*& handle) = 0;
  virtual void Close(LibusbHandle* handle) = 0;
  // A string descriptor as zero-terminated ASCII; returns its length.
  virtual int StringAscii(LibusbHandle* handle, std::uint8_t index, char* buffer, int size) = 0;
  // Lets libusb detach a kernel driver while the interface is claimed.
  virtual int SetAutoDetach(LibusbHandle* handle) = 0;
  virtual int ClaimInterface(LibusbHandle* handle, int number) = 0;
  virtual int ReleaseInterface(LibusbHandle* handle, int number) = 0;
  // A control transfer without data stage.
  virtual int ControlOut(LibusbHandle* handle, std::uint8_t requestType, std::uint8_t request,
                         std::uint16_t value, std::uint16_t index, unsigned timeoutMs) = 0;
  // A synchronous bulk transfer; `transferred` is set even when it fails or times out.
  virtual int Bulk(LibusbHandle* handle, std::uint8_t endpoint, std::uint8_t* data, int length,
                   int& transferred, unsigned timeoutMs) = 0;
  // Clears a halted (stalled) endpoint.
  virtual int ClearHalt(LibusbHandle* handle, std::uint8_t endpoint) = 0;
};

// The calls made into libusb-1.0 itself.
class SystemLibusbCalls final : public LibusbCalls {
 public:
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
  struct libusb_context* context_ = nullptr;
};

}  // namespace nerova
