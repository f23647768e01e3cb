#pragma once

#include <cstdint>
#include <ostream>

#include "devlink/link_profile.h"
#include "devlink/serial_tags.h"
#include "devlink/usb_library.h"
#include "platform/alerts.h"
#include "platform/clock.h"

namespace nerova {

class DeviceLink;

// The updaters' bootloader information step, which OpenLink runs on a bootloader
// it opened, and the LastPage reset that every CloseLink makes.
class BootloaderInfoStep {
 public:
  virtual ~BootloaderInfoStep() = default;
  virtual bool ReadDeviceInfo(DeviceLink& link) = 0;
  virtual void ResetLastPage() = 0;
};

// The seams and settings a link works with, chosen by the program's main.
struct LinkContext {
  UsbLibrary& usb;
  Clock& clock;
  Alerts& alerts;
  std::ostream& debug;  // the updaters' debug lines
  const LinkProfile& profile;
  BootloaderInfoStep* bootloader = nullptr;  // updaters only
};

// The connection record.
class DeviceLink {
 public:
  explicit DeviceLink(const LinkContext& context) : context(context) {}

  LinkContext context;
  UsbHandle handle = NoDevice;
  std::uint32_t deviceCount = 0;
  char soughtSerial[DeviceStringSize] = {};
  // Reply bytes the open device still owes to requests whose wait ended without
  // them. Waits drop them as they arrive, so a late reply never passes for the
  // reply to a later request.
  std::uint32_t lateReplyBytes = 0;
};

// Updaters: 1 when the device OpenLink selected reported an application tag.
extern std::uint8_t ApplicationFound;

// Finds the accessory, opens and flushes it and, for an updater's bootloader, reads
// its information. True when it leaves a device open; every failure is shown here.
bool OpenLink(DeviceLink& link);

// Closes the open device, if any; the handle is NoDevice afterwards.
void CloseLink(DeviceLink& link);

// Updaters: stores the device count and writes it and the number of bootloader-mode
// serials to the debug output.
void CountDevices(DeviceLink& link);

}  // namespace nerova
