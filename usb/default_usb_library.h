#pragma once

#include <memory>

#include "devlink/usb_library.h"

namespace nerova {

// The programs' UsbLibrary: the real devices with the configured USB ids through
// libusb first, then the devices of the virtual bus. Refusals and start-up
// failures are told on standard error.
std::unique_ptr<UsbLibrary> MakeDefaultUsbLibrary();

}  // namespace nerova
