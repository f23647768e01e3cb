/*
 * Wraps each of the eight UsbLibrary entry points so that a UsbLockHolder is alive for the whole
 * library call. The holder is built before the call and destroyed only when the wrapper returns,
 * after the status has been computed. Each wrapper forwards its arguments unchanged and returns
 * the library's status as it is, so callers see exactly the library's results.
 */
#include "devlink/locked_calls.h"

#include "platform/usb_lock.h"

namespace nerova {

UsbStatus UsbDeviceCount(UsbLibrary& usb, std::uint32_t& count) {
  // Declared first so its scope covers the whole entry point; the return expression is evaluated
  // before hold is destroyed.
  UsbLockHolder hold;
  return usb.DeviceCount(count);
}

UsbStatus UsbDeviceString(UsbLibrary& usb, std::uint32_t index, char* buffer, std::uint32_t option) {
  UsbLockHolder hold;
  return usb.DeviceString(index, buffer, option);
}

UsbStatus UsbOpen(UsbLibrary& usb, std::uint32_t index, UsbHandle& handle) {
  UsbLockHolder hold;
  return usb.Open(index, handle);
}

UsbStatus UsbClose(UsbLibrary& usb, UsbHandle handle) {
  UsbLockHolder hold;
  return usb.Close(handle);
}

UsbStatus UsbRead(UsbLibrary& usb, UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                  std::uint32_t& bytesRead) {
  UsbLockHolder hold;
  return usb.Read(handle, buffer, length, bytesRead);
}

UsbStatus UsbWrite(UsbLibrary& usb, UsbHandle handle, const std::uint8_t* buffer,
                   std::uint32_t length, std::uint32_t& bytesWritten) {
  UsbLockHolder hold;
  return usb.Write(handle, buffer, length, bytesWritten);
}

UsbStatus UsbFlush(UsbLibrary& usb, UsbHandle handle, std::uint8_t transmit, std::uint8_t receive) {
  UsbLockHolder hold;
  return usb.Flush(handle, transmit, receive);
}

UsbStatus UsbRxQueue(UsbLibrary& usb, UsbHandle handle, std::uint32_t& bytesQueued,
                     std::uint32_t& queueStatus) {
  UsbLockHolder hold;
  return usb.RxQueue(handle, bytesQueued, queueStatus);
}

}  // namespace nerova
