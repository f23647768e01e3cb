#pragma once

#include "devlink/usb_library.h"

namespace nerova {

// Each call takes UsbLock, calls the library's entry point, releases UsbLock and
// returns the entry point's status.
UsbStatus UsbDeviceCount(UsbLibrary& usb, std::uint32_t& count);
UsbStatus UsbDeviceString(UsbLibrary& usb, std::uint32_t index, char* buffer, std::uint32_t option);
UsbStatus UsbOpen(UsbLibrary& usb, std::uint32_t index, UsbHandle& handle);
UsbStatus UsbClose(UsbLibrary& usb, UsbHandle handle);
UsbStatus UsbRead(UsbLibrary& usb, UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                  std::uint32_t& bytesRead);
UsbStatus UsbWrite(UsbLibrary& usb, UsbHandle handle, const std::uint8_t* buffer,
                   std::uint32_t length, std::uint32_t& bytesWritten);
UsbStatus UsbFlush(UsbLibrary& usb, UsbHandle handle, std::uint8_t transmit, std::uint8_t receive);
UsbStatus UsbRxQueue(UsbLibrary& usb, UsbHandle handle, std::uint32_t& bytesQueued,
                     std::uint32_t& queueStatus);

}  // namespace nerova
