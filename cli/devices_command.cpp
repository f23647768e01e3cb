#include <iomanip>
#include <iostream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/device_backend.h"
#include "devlink/link_profile.h"
#include "devlink/locked_calls.h"
#include "devlink/serial_tags.h"
#include "platform/usb_lock.h"

namespace nerova {
namespace {

constexpr std::string_view DevicesHelp =
    "usage: nerova devices\n"
    "\n"
    "Lists the devices the Nerova tools see, in their order: real USB devices with\n"
    "the accessory's USB ids first, then the devices of the virtual bus (nerova-sim).\n"
    "Each line gives the index, the serial string, the product string and the mode\n"
    "that serial means to the updaters:\n"
    "  application  the accessory running its application firmware\n"
    "  bootloader   the accessory running its bootloader\n"
    "  other        a serial of bootloader form the updaters do not look for\n"
    "  unknown      not the accessory\n"
    "A serial string that cannot be read is shown as '?' and makes the exit status 1.\n";

// What the updaters take a device with this serial for.
std::string_view ModeOf(const char* serial) {
  if (IsBootloaderModeSerial(serial)) {
    return SameSerial(serial, BootloaderSerial) ? "bootloader" : "other";
  }
  ApplicationSerialTags tags;
  BuildApplicationSerialTags(UpdaterProfile, tags);
  return MatchApplicationTag(tags, serial) >= 0 ? "application" : "unknown";
}

// Device strings come from outside: control characters are shown as '?'.
std::string Printable(const char* text) {
  std::string shown(text);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

// One line: index, serial, product, mode; "?" for a string that cannot be fetched.
// False when the serial could not be fetched.
bool PrintDevice(UsbLibrary& usb, std::uint32_t index) {
  DeviceStringBuffer serial = {};
  DeviceStringBuffer product = {};
  const bool haveSerial = UsbDeviceString(usb, index, serial, SerialNumberOption) == UsbSuccess;
  const bool haveProduct = UsbDeviceString(usb, index, product, ProductStringOption) == UsbSuccess;
  std::cout << std::left << std::setw(7) << index << std::setw(12)
            << (haveSerial ? Printable(serial) : "?") << std::setw(32)
            << (haveProduct ? Printable(product) : "?") << (haveSerial ? ModeOf(serial) : "?")
            << '\n';
  return haveSerial;
}

}  // namespace

int DevicesCommand(std::span<const std::string_view> arguments) {
  if (!arguments.empty()) {
    const bool help = arguments[0] == "--help" || arguments[0] == "-h";
    (help ? std::cout : std::cerr) << DevicesHelp;
    return help ? 0 : 2;
  }

  const std::unique_ptr<UsbLibrary> usb = MakeDeviceBackend();
  InitializeUsbLock();
  std::uint32_t count = 0;
  const bool counted = UsbDeviceCount(*usb, count) == UsbSuccess;
  if (!counted) {
    DeleteUsbLock();
    std::cerr << "nerova devices: the USB devices cannot be counted\n";
    return 1;
  }
  std::cout << (count == 0 ? "no devices\n"
                            : "index  serial      product                         mode\n");
  bool allRead = true;
  for (std::uint32_t index = 0; index < count; ++index) allRead &= PrintDevice(*usb, index);
  DeleteUsbLock();
  std::cout.flush();
  if (!allRead) std::cerr << "nerova devices: a device's serial string could not be read\n";
  return allRead ? 0 : 1;
}

}  // namespace nerova
