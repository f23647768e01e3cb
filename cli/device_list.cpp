/*
 * Enumerates devices through the locked USB calls, reading each device's serial and product
 * strings, and classifies a serial by the same tags the updaters use.
 */
#include "cli/device_list.h"

#include "devlink/link_profile.h"
#include "devlink/locked_calls.h"
#include "devlink/serial_tags.h"

namespace nerova {
namespace {

// Any status other than UsbSuccess gives nothing, so the caller records the string as unreadable
// rather than empty.
std::optional<std::string> DeviceString(UsbLibrary& usb, std::uint32_t index,
                                        std::uint32_t option) {
  DeviceStringBuffer text = {};
  if (UsbDeviceString(usb, index, text, option) != UsbSuccess) return std::nullopt;
  return std::string(text);
}

}  // namespace

std::optional<std::vector<ListedDevice>> ListDevices(UsbLibrary& usb) {
  std::uint32_t count = 0;
  if (UsbDeviceCount(usb, count) != UsbSuccess) return std::nullopt;
  std::vector<ListedDevice> devices;
  for (std::uint32_t index = 0; index < count; ++index) {
    // A string that cannot be read does not stop the listing; only a failed count does.
    devices.push_back({index, DeviceString(usb, index, SerialNumberOption),
                       DeviceString(usb, index, ProductStringOption)});
  }
  return devices;
}

std::string_view DeviceMode(const std::string& serial) {
  if (IsBootloaderModeSerial(serial.c_str())) {
    // A bootloader-form serial means bootloader only when it equals BootloaderSerial exactly.
    return SameSerial(serial.c_str(), BootloaderSerial) ? "bootloader" : "other";
  }
  ApplicationSerialTags tags;
  // The tags are rebuilt from UpdaterProfile on each call; a negative match index means no tag
  // fits.
  BuildApplicationSerialTags(UpdaterProfile, tags);
  return MatchApplicationTag(tags, serial.c_str()) >= 0 ? "application" : "unknown";
}

}  // namespace nerova
