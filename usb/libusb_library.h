#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "devlink/usb_library.h"
#include "usb/libusb_calls.h"
#include "usb/libusb_open_device.h"

namespace nerova {

// Real USB devices with the given ids, through libusb. Each count starts libusb
// afresh while no device is open, so it sees the devices present now even where no
// udev tells libusb of changes. What goes wrong (libusb cannot start or list the
// devices, access to a device is denied) is told on `messages`, once per cause.
class LibusbLibrary final : public UsbLibrary {
 public:
  LibusbLibrary(std::shared_ptr<LibusbCalls> calls, std::uint16_t vendorId, std::uint16_t productId,
                std::ostream& messages);
  ~LibusbLibrary() override;
  LibusbLibrary(const LibusbLibrary&) = delete;
  LibusbLibrary& operator=(const LibusbLibrary&) = delete;

  UsbStatus DeviceCount(std::uint32_t& count) override;
  UsbStatus DeviceString(std::uint32_t index, char* buffer, std::uint32_t option) override;
  UsbStatus Open(std::uint32_t index, UsbHandle& handle) override;
  UsbStatus Close(UsbHandle handle) override;
  UsbStatus Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                 std::uint32_t& bytesRead) override;
  UsbStatus Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t length,
                  std::uint32_t& bytesWritten) override;
  UsbStatus Flush(UsbHandle handle, std::uint8_t transmit, std::uint8_t receive) override;
  UsbStatus RxQueue(UsbHandle handle, std::uint32_t& bytesQueued,
                    std::uint32_t& queueStatus) override;

 private:
  // Starts libusb (afresh when it ran); false, told, when it cannot start.
  bool Start();
  void Stop();
  void ReleaseSnapshot();
  LibusbOpenDevice* Find(UsbHandle handle);
  // Tells a message once per process.
  void Tell(const std::string& message);
  // Tells a failed libusb open of the device, pointing to the udev rule when access
  // was denied.
  void TellOpenFailure(const LibusbDeviceEntry& entry, int error);

  std::shared_ptr<LibusbCalls> owned_;
  LibusbCalls& calls_;
  const std::uint16_t vendorId_;
  const std::uint16_t productId_;
  std::ostream& messages_;
  std::set<std::string> told_;
  bool started_ = false;
  std::vector<LibusbDeviceEntry> snapshot_;
  std::map<UsbHandle, std::unique_ptr<LibusbOpenDevice>> open_;
  UsbHandle nextHandle_ = 0;
};

}  // namespace nerova
