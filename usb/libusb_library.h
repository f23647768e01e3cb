#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "devlink/usb_library.h"
#include "usb/libusb_calls.h"

namespace nerova {

// The vendor requests of the accessory's USB interface: bmRequestType 0x40,
// bRequest 0x02, wIndex 0, no data; wValue says what to do.
namespace vendor_request {
inline constexpr std::uint8_t RequestType = 0x40;
inline constexpr std::uint8_t Request = 0x02;
inline constexpr std::uint16_t Flush = 0x0001;
inline constexpr std::uint16_t Enable = 0x0002;
inline constexpr std::uint16_t Disable = 0x0004;
}  // namespace vendor_request

// Real USB devices with the given ids, through libusb. An open device has a reader
// thread that keeps bulk IN transfers going and fills the host-side receive queue.
class LibusbLibrary final : public UsbLibrary {
 public:
  // Failures to start libusb are told on `messages` once; every count then fails.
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

  static constexpr int InterfaceNumber = 0;
  static constexpr unsigned ControlTimeoutMs = 1000;
  static constexpr unsigned WriteTimeoutMs = 1000;
  // How long one bulk IN transfer of the reader waits before it looks at its stop flag.
  static constexpr unsigned ReaderTimeoutMs = 50;
  // Longest wait of a read for more received bytes.
  static constexpr unsigned ReadWaitMs = 100;

 private:
  class OpenDevice;

  void ReleaseSnapshot();
  OpenDevice* Find(UsbHandle handle);

  std::shared_ptr<LibusbCalls> owned_;
  LibusbCalls& calls_;
  const std::uint16_t vendorId_;
  const std::uint16_t productId_;
  bool started_ = false;
  std::vector<LibusbDeviceEntry> snapshot_;
  std::map<UsbHandle, std::unique_ptr<OpenDevice>> open_;
  UsbHandle nextHandle_ = 0;
};

}  // namespace nerova
