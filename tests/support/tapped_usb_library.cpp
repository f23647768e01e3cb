/*
 * Forwards each call to the wrapped library; the afterRead hook may change the bytes of a
 * successful read, and the beforeWrite hook may refuse a write before it reaches the device.
 */
#include "tests/support/tapped_usb_library.h"

namespace nerova {

UsbStatus TappedUsbLibrary::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                                 std::uint32_t& bytesRead) {
  const UsbStatus status = inner_.Read(handle, buffer, length, bytesRead);
  // The hook is given the whole requested length, not bytesRead, and it is skipped for failed
  // reads.
  if (status == UsbSuccess && afterRead) afterRead(std::span(buffer, length));
  return status;
}

UsbStatus TappedUsbLibrary::Write(UsbHandle handle, const std::uint8_t* buffer,
                                  std::uint32_t length, std::uint32_t& bytesWritten) {
  // A refused write returns UsbFailure without calling the inner library, so bytesWritten is not
  // set by it.
  if (beforeWrite && !beforeWrite(std::span(buffer, length))) return UsbFailure;
  return inner_.Write(handle, buffer, length, bytesWritten);
}

}  // namespace nerova
