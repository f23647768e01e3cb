#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "devlink/usb_library.h"

namespace nerova {

// A UsbLibrary in front of another that lets a test look at or refuse each write
// and change the bytes a read delivers.
class TappedUsbLibrary final : public UsbLibrary {
 public:
  explicit TappedUsbLibrary(UsbLibrary& inner) : inner_(inner) {}

  // Sees each write before it reaches the device; false makes it fail there.
  std::function<bool(std::span<const std::uint8_t>)> beforeWrite;
  // May change the bytes of each successful read.
  std::function<void(std::span<std::uint8_t>)> afterRead;

  UsbStatus DeviceCount(std::uint32_t& count) override { return inner_.DeviceCount(count); }
  UsbStatus DeviceString(std::uint32_t index, char* buffer, std::uint32_t option) override {
    return inner_.DeviceString(index, buffer, option);
  }
  UsbStatus Open(std::uint32_t index, UsbHandle& handle) override {
    return inner_.Open(index, handle);
  }
  UsbStatus Close(UsbHandle handle) override { return inner_.Close(handle); }
  UsbStatus Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                 std::uint32_t& bytesRead) override;
  UsbStatus Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t length,
                  std::uint32_t& bytesWritten) override;
  UsbStatus Flush(UsbHandle handle, std::uint8_t transmit, std::uint8_t receive) override {
    return inner_.Flush(handle, transmit, receive);
  }
  UsbStatus RxQueue(UsbHandle handle, std::uint32_t& bytesQueued,
                    std::uint32_t& queueStatus) override {
    return inner_.RxQueue(handle, bytesQueued, queueStatus);
  }

 private:
  UsbLibrary& inner_;
};

}  // namespace nerova
