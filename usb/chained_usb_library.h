#pragma once

#include <map>
#include <memory>

#include "devlink/usb_library.h"

namespace nerova {

// Two libraries seen as one: the devices of the first, then those of the second.
// A count fails only when both fail; a failing part counts no device.
class ChainedUsbLibrary final : public UsbLibrary {
 public:
  ChainedUsbLibrary(std::unique_ptr<UsbLibrary> first, std::unique_ptr<UsbLibrary> second);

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
  struct Route {
    UsbLibrary* library;
    UsbHandle inner;
  };
  // The part holding the device at index, with the index within that part.
  UsbLibrary* Part(std::uint32_t& index);
  const Route* Find(UsbHandle handle) const;

  std::unique_ptr<UsbLibrary> first_;
  std::unique_ptr<UsbLibrary> second_;
  std::uint32_t firstCount_ = 0;
  std::uint32_t secondCount_ = 0;
  std::map<UsbHandle, Route> open_;
  UsbHandle nextHandle_ = 0;
};

}  // namespace nerova
