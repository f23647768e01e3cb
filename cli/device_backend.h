#pragma once

#include <memory>

#include "devlink/usb_library.h"

namespace nerova {

// The UsbLibrary the commands use when they do not simulate.
std::unique_ptr<UsbLibrary> MakeDeviceBackend();

}  // namespace nerova
