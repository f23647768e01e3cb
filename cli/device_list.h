#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devlink/usb_library.h"

namespace nerova {

// One device the tools see, with the strings it gave; nothing for a string that
// could not be read.
struct ListedDevice {
  std::uint32_t index;
  std::optional<std::string> serial;
  std::optional<std::string> product;
};

// Every device `usb` counts, in the tools' order; nothing when they cannot be
// counted. UsbLock must be ready.
std::optional<std::vector<ListedDevice>> ListDevices(UsbLibrary& usb);

// What the updaters take a device with this serial for: application, bootloader,
// other (a bootloader-form serial they do not look for) or unknown.
std::string_view DeviceMode(const std::string& serial);

}  // namespace nerova
