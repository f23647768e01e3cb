/*
 * Builds the programs' UsbLibrary: libusb devices with the configured vendor and product ids
 * first, then virtual-bus devices found under BusDirectoryPath, with both parts reporting on
 * standard error.
 */
#include "usb/default_usb_library.h"

#include <iostream>

#include "build_settings.h"
#include "usb/bus_directory.h"
#include "usb/chained_usb_library.h"
#include "usb/libusb_library.h"
#include "usb/virtual_bus_library.h"

namespace nerova {

std::unique_ptr<UsbLibrary> MakeDefaultUsbLibrary() {
  return std::make_unique<ChainedUsbLibrary>(
      std::make_unique<LibusbLibrary>(std::make_shared<SystemLibusbCalls>(), settings::UsbVendorId,
                                      settings::UsbProductId, std::cerr),
      std::make_unique<VirtualBusLibrary>(BusDirectoryPath(), std::cerr));
}

}  // namespace nerova
