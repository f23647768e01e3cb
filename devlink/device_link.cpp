/*
 * Finds, opens and closes the accessory through the UsbLibrary under either link profile. OpenLink
 * resets the link, counts the devices and lets SearchDevices pick one by serial. OpenSelected then
 * fetches the product string, opens and flushes the device and, for an updater on a bootloader,
 * reads its information; any failure closes the link again. The profile's bootloaderBranch chooses
 * the search rules and which warnings appear, and the global ApplicationFound records whether an
 * updater's chosen device carried an application tag.
 */
#include "devlink/device_link.h"

#include <cstring>

#include "devlink/locked_calls.h"

namespace nerova {

std::uint8_t ApplicationFound = 0;

namespace {

// Indices are always below a uint32_t count, so UINT32_MAX can never be a real index.
constexpr std::uint32_t NotSelected = UINT32_MAX;

void Warn(LinkContext& context, const char* text) { context.alerts.Warning(text, BlankCaption); }

// Looks through the devices in bus order for the one to open: the sought bootloader
// (updaters) or a device with an application tag. Returns its index, or NotSelected.
// Sets `stop` when the updaters' search met a device it does not know: OpenLink then
// ends silently.
std::uint32_t SearchDevices(DeviceLink& link, std::uint32_t count, bool& stop) {
  LinkContext& context = link.context;
  const bool updater = context.profile.bootloaderBranch;
  ApplicationSerialTags tags;
  BuildApplicationSerialTags(context.profile, tags);

  for (std::uint32_t index = 0; index < count; ++index) {
    DeviceStringBuffer serial = {};
    // A failed serial read skips the device for edidutil but ends an updater's whole search.
    if (UsbDeviceString(context.usb, index, serial, SerialNumberOption) != UsbSuccess) {
      Warn(context, "Error retrieving serial string!");
      if (!updater) continue;
      stop = true;
      return NotSelected;
    }
    // Updaters pass over any bootloader whose serial differs from soughtSerial and keep searching.
    if (updater && IsBootloaderModeSerial(serial)) {
      if (SameSerial(serial, link.soughtSerial)) return index;
      continue;
    }
    if (MatchApplicationTag(tags, serial) >= 0) {
      if (updater) ApplicationFound = 1;
      return index;
    }
    // An updater stops at the first device that is neither a bootloader nor tagged, while edidutil
    // keeps looking.
    if (updater) {
      stop = true;
      return NotSelected;
    }
  }
  return NotSelected;
}

// Fetches the product string, opens and flushes the device and, when an updater
// opened a bootloader, reads its information: false after showing the failure's
// message.
bool OpenSelected(DeviceLink& link, std::uint32_t index) {
  LinkContext& context = link.context;
  DeviceStringBuffer product = {};
  if (UsbDeviceString(context.usb, index, product, ProductStringOption) != UsbSuccess) {
    Warn(context, "Unable to retrive product string!");
    return false;
  }
  if (UsbOpen(context.usb, index, link.handle) != UsbSuccess) {
    Warn(context, "Unable to open handle to device!");
    return false;
  }
  if (UsbFlush(context.usb, link.handle, 1, 1) != UsbSuccess) {
    Warn(context, "Unable to flush device bufers!");
    return false;
  }
  // A device found by its application tag needs no bootloader information, so updaters return
  // without reading it.
  if (!context.profile.bootloaderBranch || ApplicationFound == 1) return true;
  if (context.bootloader == nullptr || !context.bootloader->ReadDeviceInfo(link)) {
    Warn(context, "Failed to read device info!");
    return false;
  }
  return true;
}

}  // namespace

bool OpenLink(DeviceLink& link) {
  LinkContext& context = link.context;
  const bool updater = context.profile.bootloaderBranch;
  if (updater) {
    // ApplicationFound is cleared before each updater search, and BootloaderSerial becomes the
    // serial that SearchDevices matches against.
    ApplicationFound = 0;
    std::strcpy(link.soughtSerial, BootloaderSerial);
  }
  link.handle = NoDevice;
  link.lateReplyBytes = 0;

  bool open = true;
  std::uint32_t count = 0;
  if (UsbDeviceCount(context.usb, count) != UsbSuccess) {
    if (updater) Warn(context, "Error checking number of devices!");
    count = 0;
    open = false;
  }

  std::uint32_t selected = NotSelected;
  if (open) {
    bool stop = false;
    selected = SearchDevices(link, count, stop);
    if (stop) return false;
    if (selected == NotSelected) {
      if (updater) Warn(context, "Error finding selected device!");
      open = false;
    }
  }

  // Any failure from here falls through to CloseLink, which calls UsbClose only when a handle was
  // actually set.
  if (open && OpenSelected(link, selected)) return true;

  CloseLink(link);
  // After a failed open, updaters log the device and bootloader counts on the debug stream.
  if (updater) CountDevices(link);
  return false;
}

void CloseLink(DeviceLink& link) {
  LinkContext& context = link.context;
  if (link.handle != NoDevice && UsbClose(context.usb, link.handle) != UsbSuccess) {
    Warn(context, "Unable to close device handle!");
  }
  link.handle = NoDevice;
  link.lateReplyBytes = 0;
  // ResetLastPage runs on every close, even when no device was open.
  if (context.bootloader != nullptr) context.bootloader->ResetLastPage();
}

void CountDevices(DeviceLink& link) {
  LinkContext& context = link.context;
  link.deviceCount = 0;
  std::uint32_t bootloaders = 0;
  std::uint32_t count = 0;
  if (UsbDeviceCount(context.usb, count) == UsbSuccess) {
    link.deviceCount = count;
    // A failed serial read here only leaves that device out of the bootloader count.
    for (std::uint32_t index = 0; index < link.deviceCount; ++index) {
      DeviceStringBuffer serial = {};
      if (UsbDeviceString(context.usb, index, serial, SerialNumberOption) != UsbSuccess) {
        Warn(context, "Error retrieving serial string!");
        continue;
      }
      if (IsBootloaderModeSerial(serial)) ++bootloaders;
    }
  }
  context.debug << link.deviceCount << ' ' << bootloaders << ' ';
}

}  // namespace nerova
