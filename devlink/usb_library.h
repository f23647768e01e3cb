#pragma once

#include <cstddef>
#include <cstdint>

namespace nerova {

// 0 is success; every other status is failure, and no failure is told apart.
using UsbStatus = std::uint32_t;
inline constexpr UsbStatus UsbSuccess = 0;
inline constexpr UsbStatus UsbFailure = 1;

// A handle of an open device; NoDevice when none is open.
using UsbHandle = std::int32_t;
inline constexpr UsbHandle NoDevice = -1;

// Device strings are fetched into buffers of this size, zero-terminated.
inline constexpr std::size_t DeviceStringSize = 256;
using DeviceStringBuffer = char[DeviceStringSize];

// Options of DeviceString.
inline constexpr std::uint32_t SerialNumberOption = 0;
inline constexpr std::uint32_t ProductStringOption = 2;

// The USB device library: the eight entry points the device link relies on.
// Implementations: the simulated accessory (accessory/) and the real devices
// (libusb and the virtual bus). None of them throws.
class UsbLibrary {
 public:
  virtual ~UsbLibrary() = default;

  // Number of attached devices; used by callers only after success.
  virtual UsbStatus DeviceCount(std::uint32_t& count) = 0;
  // The serial string (option 0) or product string (option 2) of the device at
  // index, zero-terminated, into a buffer of DeviceStringSize bytes.
  virtual UsbStatus DeviceString(std::uint32_t index, char* buffer, std::uint32_t option) = 0;
  // Opens the device at index; on success writes its handle.
  virtual UsbStatus Open(std::uint32_t index, UsbHandle& handle) = 0;
  virtual UsbStatus Close(UsbHandle handle) = 0;
  // Takes up to `length` received bytes from the receive queue.
  virtual UsbStatus Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                         std::uint32_t& bytesRead) = 0;
  // Sends `length` bytes in one write.
  virtual UsbStatus Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t length,
                          std::uint32_t& bytesWritten) = 0;
  // Drops what is waiting to be sent and/or what was received and not yet read.
  virtual UsbStatus Flush(UsbHandle handle, std::uint8_t transmit, std::uint8_t receive) = 0;
  // Number of received bytes waiting in the receive queue.
  virtual UsbStatus RxQueue(UsbHandle handle, std::uint32_t& bytesQueued,
                            std::uint32_t& queueStatus) = 0;
};

}  // namespace nerova
