/*
 * Hands out the default USB library as the commands' real device backend.
 */
#include "cli/device_backend.h"

#include "usb/default_usb_library.h"

namespace nerova {

std::unique_ptr<UsbLibrary> MakeDeviceBackend() { return MakeDefaultUsbLibrary(); }

}  // namespace nerova
