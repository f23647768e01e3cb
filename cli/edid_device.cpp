/*
 * Implements EdidDevice, which owns a USB backend, a clock, recording alerts and a device link,
 * and reports each failed transfer once on standard error. The constructor sets the serial tag the
 * link looks for and creates the USB lock; the destructor deletes that lock. Writes show a
 * percentage on a terminal, while reads stay silent. A verified write reads the slot back and
 * describes any bytes that differ.
 */
#include "cli/edid_device.h"

#include <unistd.h>

#include <iostream>

#include "cli/device_backend.h"
#include "cli/device_list.h"
#include "cli/edid_compare.h"
#include "edid/edid_transfer.h"
#include "platform/usb_lock.h"

namespace nerova {
namespace {

// Progress on a terminal: one line redrawn in place, cleared at the end.
EdidProgress TerminalProgress(const std::string& label) {
  // When standard error is not a terminal the callback does nothing, so redirected output gets no
  // carriage returns or escape codes.
  if (isatty(STDERR_FILENO) != 1) return [](int, int) {};
  return [label](int value, int maximum) {
    // A maximum of zero or less ends the progress: a carriage return and ESC[K erase the line.
    if (maximum <= 0) {
      std::cerr << "\r\033[K" << std::flush;
      return;
    }
    // Integer percent: 3 of 8 gives 37%.
    std::cerr << '\r' << label << ' ' << 100 * value / maximum << '%' << std::flush;
  };
}

}  // namespace

EdidDevice::EdidDevice(std::string_view command)
    : command_(command),
      usb_(MakeDeviceBackend()),
      link_(LinkContext{*usb_, clock_, alerts_, noDebugLines_, EdidUtilityProfile}) {
  // edidutil's link looks for the application's serial, as the updaters know it.
  SerialTagNumber = UpdaterApplicationTag;
  InitializeUsbLock();
}

EdidDevice::~EdidDevice() { DeleteUsbLock(); }

void EdidDevice::TellFailure(std::string_view what) {
  std::cerr << command_ << ": " << what;
  // Only the first recorded box is shown; the alerts are then cleared so the next failure does not
  // repeat them.
  const std::vector<std::string> boxes = alerts_.Texts();
  if (!boxes.empty()) std::cerr << " (" << boxes.front() << ')';
  std::cerr << std::endl;
  alerts_.Clear();
}

bool EdidDevice::Read(const EdidSlot& slot, EdidBlock& block) {
  const auto progress = [](int, int) {};
  switch (ReadEdid(link_, slot.address, block, progress)) {
    case EdidTransferOutcome::NotOpened:
      TellFailure("no accessory found");
      return false;
    case EdidTransferOutcome::Incomplete:
      TellFailure("reading " + std::string(slot.name) + " failed: the accessory did not answer");
      return false;
    case EdidTransferOutcome::Complete:
      break;
  }
  return true;
}

bool EdidDevice::Write(const EdidSlot& slot, const EdidBlock& block) {
  const std::string name(slot.name);
  switch (WriteEdid(link_, slot.address, block, TerminalProgress("writing " + name))) {
    case EdidTransferOutcome::NotOpened:
      TellFailure("no accessory found");
      return false;
    case EdidTransferOutcome::Incomplete:
      TellFailure("writing " + name +
                  " failed: the accessory did not answer; the slot may "
                  "hold part of the EDID");
      return false;
    case EdidTransferOutcome::Complete:
      break;
  }
  return true;
}

bool EdidDevice::WriteVerified(const EdidSlot& slot, const EdidBlock& block, bool verify) {
  if (!Write(slot, block)) return false;
  if (!verify) return true;
  EdidBlock readBack{};
  if (!Read(slot, readBack)) return false;
  // An empty description means every byte matched.
  const std::string differences = DescribeDifferences(block, readBack);
  if (differences.empty()) return true;
  std::cerr << command_ << ": " << slot.name << " read back " << differences << std::endl;
  return false;
}

std::optional<std::string> EdidDevice::Serial() {
  const auto devices = ListDevices(*usb_);
  if (!devices) return std::nullopt;
  for (const ListedDevice& device : *devices) {
    // A device whose serial cannot be read is skipped rather than ending the search.
    if (device.serial && DeviceMode(*device.serial) == "application") return device.serial;
  }
  return std::nullopt;
}

}  // namespace nerova
