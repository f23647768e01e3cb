#pragma once

#include "devlink/device_link.h"
#include "fwupdate/device_info.h"
#include "fwupdate/edition.h"

namespace nerova {

// Reads the bootloader's information into `info` and derives LastPage from its
// device code. False without a message when no device is open; "Error reading
// device bootloader version" when GetInfo fails; the incompatible-bootloader message
// when the device code is not 0x81 to 0x84 (LastPage then unchanged). `replied`,
// when given, tells whether a fresh reply was read: with none, `info` keeps the
// previous reply.
bool ReadDeviceInfo(DeviceLink& link, DeviceInfo& info, const Edition& edition,
                    bool* replied = nullptr);

// The link's bootloader information step over one run's DeviceInfo.
class DeviceInfoStep final : public BootloaderInfoStep {
 public:
  DeviceInfoStep(DeviceInfo& info, const Edition& edition) : info_(info), edition_(edition) {}

  bool ReadDeviceInfo(DeviceLink& link) override;
  void ResetLastPage() override;

 private:
  DeviceInfo& info_;
  const Edition& edition_;
};

}  // namespace nerova
