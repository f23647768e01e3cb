/*
 * Implements the devices subcommand. It makes the device backend, lists the devices while the USB
 * lock exists, then prints them as an aligned table or a JSON array, each with the mode its serial
 * means. The lock is created just before the listing and deleted right after it, before anything
 * is printed. The exit status is 1 when counting fails or any serial could not be read, and 0
 * otherwise.
 */
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iomanip>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/commands.h"
#include "cli/device_backend.h"
#include "cli/device_list.h"
#include "platform/usb_lock.h"

namespace nerova {
namespace {

constexpr char DevicesDescription[] =
    "Lists the devices the Nerova tools see, in their order: real USB devices with\n"
    "the accessory's USB ids first, then the devices of the virtual bus (nerova-sim).\n"
    "Each line gives the index, the serial string, the product string and the mode\n"
    "that serial means to the updaters:\n"
    "  application  the accessory running its application firmware\n"
    "  bootloader   the accessory running its bootloader\n"
    "  other        a serial of bootloader form the updaters do not look for\n"
    "  unknown      not the accessory\n"
    "A serial string that cannot be read is shown as '?' (null in JSON) and makes the\n"
    "exit status 1.";

// Device strings come from outside: control characters are shown as '?'.
std::string Printable(const std::optional<std::string>& text) {
  std::string shown = text.value_or("?");
  for (char& c : shown) {
    // The cast keeps bytes from 0x80 upward, so UTF-8 text survives; only C0 controls and DEL
    // (0x7F) become '?'.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

void PrintTable(const std::vector<ListedDevice>& devices) {
  if (devices.empty()) {
    std::cout << "no devices\n";
    return;
  }
  std::cout << "index  serial      product                         mode\n";
  for (const ListedDevice& device : devices) {
    // setw pads but does not truncate, so a value wider than 7, 12 or 32 characters pushes the
    // later columns right.
    std::cout << std::left << std::setw(7) << device.index << std::setw(12)
              << Printable(device.serial) << std::setw(32) << Printable(device.product)
              << (device.serial ? DeviceMode(*device.serial) : "?") << '\n';
  }
}

// An array of {index, serial, product, mode}; null for what could not be read.
void PrintJson(const std::vector<ListedDevice>& devices) {
  // Generic, so it serves both the device strings and the computed mode.
  auto orNull = [](const auto& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
  };
  nlohmann::json list = nlohmann::json::array();
  for (const ListedDevice& device : devices) {
    // A mode is derived only from a serial that was read; otherwise it is null, like the serial.
    const std::optional<std::string> mode =
        device.serial ? std::optional<std::string>(DeviceMode(*device.serial)) : std::nullopt;
    list.push_back({{"index", device.index},
                    {"serial", orNull(device.serial)},
                    {"product", orNull(device.product)},
                    {"mode", orNull(mode)}});
  }
  // Device strings need not be UTF-8: invalid bytes become U+FFFD.
  std::cout << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

int RunDevices(bool json) {
  const std::unique_ptr<UsbLibrary> usb = MakeDeviceBackend();
  // ListDevices needs the lock ready; it exists only around the listing.
  InitializeUsbLock();
  const std::optional<std::vector<ListedDevice>> devices = ListDevices(*usb);
  DeleteUsbLock();
  if (!devices) {
    std::cerr << "nerova devices: the USB devices cannot be counted\n";
    return 1;
  }
  if (json) {
    PrintJson(*devices);
  } else {
    PrintTable(*devices);
  }
  // The list goes out before the warning on standard error, so the two keep their order when both
  // reach one terminal.
  std::cout.flush();
  // An empty list counts as fully read, so having no devices exits 0.
  const bool allRead = std::all_of(devices->begin(), devices->end(),
                                   [](const ListedDevice& device) { return device.serial; });
  if (!allRead) std::cerr << "nerova devices: a device's serial string could not be read\n";
  return allRead ? 0 : 1;
}

}  // namespace

void AddDevicesCommand(CLI::App& app, int& status) {
  // Shared, so the flag's storage outlives this function and stays valid when CLI11 runs the
  // callback after parsing.
  auto json = std::make_shared<bool>(false);
  CLI::App* command =
      app.add_subcommand("devices", "list the devices the tools see and their modes");
  command->footer(DevicesDescription);
  command->add_flag("--json", *json, "print the list as a JSON array");
  // status is written only when the devices subcommand is actually run.
  command->callback([json, &status] { status = RunDevices(*json); });
}

}  // namespace nerova
