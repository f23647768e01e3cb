/*
 * Reads the bootloader information and derives LastPage from the device code. DeviceInfoStep
 * serves BootloaderInfoStep with one run's DeviceInfo and Edition.
 */
#include "fwupdate/read_device_info.h"

#include "fwupdate/bootloader_commands.h"

namespace nerova {

bool ReadDeviceInfo(DeviceLink& link, DeviceInfo& info, const Edition& edition, bool* replied) {
  // Cleared first, so every early return reports no fresh reply.
  if (replied != nullptr) *replied = false;
  if (link.handle == NoDevice) return false;

  Alerts& alerts = link.context.alerts;
  const ExchangeOutcome outcome = GetInfo(link, info);
  if (outcome == ExchangeOutcome::Failed) {
    alerts.Warning("Error reading device bootloader version", BlankCaption);
    return false;
  }
  // After NoReply it continues, checking the device code left from the previous reply.
  if (replied != nullptr) *replied = outcome == ExchangeOutcome::Replied;

  if (edition.reportsApplicationVersion) {
    link.context.debug << "Application Version: " << static_cast<int>(info.AppVersionHigh) << '.'
                       << static_cast<int>(info.AppVersionLow) << '\n';
  }
  if (info.DeviceCode < FirstDeviceCode || info.DeviceCode > LastDeviceCode) {
    alerts.Warning(
        "This device has a version of the bootloader firmware that is incompatible with this "
        "bootloader software",
        BlankCaption);
    return false;
  }
  // For example, code 0x83 gives index 2, so LastPage is 62.
  info.LastPage = SupportedLastPages[info.DeviceCode - FirstDeviceCode];
  return true;
}

bool DeviceInfoStep::ReadDeviceInfo(DeviceLink& link) {
  return nerova::ReadDeviceInfo(link, info_, edition_);
}

// Sets LastPage to ClosedLastPage, 9.
void DeviceInfoStep::ResetLastPage() { info_.LastPage = ClosedLastPage; }

}  // namespace nerova
