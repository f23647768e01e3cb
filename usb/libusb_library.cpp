/*
 * Implements the UsbLibrary interface over real USB devices reached through an injected
 * LibusbCalls object, keeping only devices with one vendor and product id. DeviceCount restarts
 * libusb when nothing is open and keeps a snapshot of referenced matching devices. DeviceString
 * and Open index into that snapshot, so an index is only meaningful against the latest count. Open
 * claims the interface, sends the enable request and hands the device to a LibusbOpenDevice stored
 * in open_ under a number from nextHandle_. Read, Write, Flush and RxQueue look that number up and
 * forward to it.
 */
#include "usb/libusb_library.h"

#include <libusb.h>

#include <algorithm>
#include <cstdio>

namespace nerova {
namespace {

// Formats ids as four hex digits and bus and address as three decimals, so vendor 0x1234, product
// 0x5678, bus 1, address 7 gives "1234:5678 on bus 001 device 007"; snprintf truncates anything
// past 63 characters.
std::string DeviceName(const LibusbDeviceEntry& entry) {
  char name[64];
  std::snprintf(name, sizeof name, "%04x:%04x on bus %03u device %03u", entry.vendorId,
                entry.productId, entry.busNumber, entry.address);
  return name;
}

}  // namespace

LibusbLibrary::LibusbLibrary(std::shared_ptr<LibusbCalls> calls, std::uint16_t vendorId,
                             std::uint16_t productId, std::ostream& messages)
    : owned_(std::move(calls)),
      calls_(*owned_),
      vendorId_(vendorId),
      productId_(productId),
      messages_(messages) {
  // A failed start is only told here; DeviceCount retries it and returns failure while libusb
  // stays down.
  Start();
}

LibusbLibrary::~LibusbLibrary() {
  // Open devices are shut first so every handle is closed and released before the libusb context
  // they belong to is exited.
  open_.clear();
  Stop();
}

bool LibusbLibrary::Start() {
  // Stopping first drops the old snapshot references and the old context, so a restart never leaks
  // either.
  Stop();
  const int result = calls_.Init();
  started_ = result == 0;
  if (!started_) {
    Tell(std::string("USB access through libusb failed to start (") + libusb_error_name(result) +
         "); real devices are not counted");
  }
  return started_;
}

void LibusbLibrary::Stop() {
  ReleaseSnapshot();
  if (started_) calls_.Exit();
  started_ = false;
}

void LibusbLibrary::Tell(const std::string& message) {
  // Deduplicates on the whole text, so the same cause for another device or another error code is
  // told separately.
  if (!told_.insert(message).second) return;
  messages_ << "nerova: " << message << '\n';
  messages_.flush();
}

void LibusbLibrary::TellOpenFailure(const LibusbDeviceEntry& entry, int error) {
  if (error == LIBUSB_ERROR_ACCESS) {
    Tell("access to USB device " + DeviceName(entry) +
         " was denied: install the udev rule and replug the accessory (README, \"Real hardware "
         "on Linux\")");
  } else {
    Tell("USB device " + DeviceName(entry) + " cannot be opened (" + libusb_error_name(error) +
         ")");
  }
}

void LibusbLibrary::ReleaseSnapshot() {
  // Each snapshot entry holds one device reference taken during listing, which must be given back
  // exactly once.
  for (const LibusbDeviceEntry& entry : snapshot_) calls_.Unref(entry.device);
  snapshot_.clear();
}

LibusbOpenDevice* LibusbLibrary::Find(UsbHandle handle) {
  const auto found = open_.find(handle);
  return found == open_.end() ? nullptr : found->second.get();
}

UsbStatus LibusbLibrary::DeviceCount(std::uint32_t& count) {
  // libusb learns of devices that come and go only from udev's events: a fresh
  // start lists what is there now. An open device keeps the running one.
  if (open_.empty() ? !Start() : !started_) return UsbFailure;
  // Needed on the path without a restart, where the previous snapshot still holds references.
  ReleaseSnapshot();
  std::vector<LibusbDeviceEntry> attached;
  const int result = calls_.ListDevices(attached);
  for (const LibusbDeviceEntry& entry : attached) {
    // Entries are kept only on a successful listing; every other entry, matching or not, has its
    // reference dropped at once.
    if (result == 0 && entry.vendorId == vendorId_ && entry.productId == productId_) {
      snapshot_.push_back(entry);
    } else {
      calls_.Unref(entry.device);
    }
  }
  if (result < 0) {
    Tell(std::string("the USB devices cannot be listed (") + libusb_error_name(result) + ")");
    return UsbFailure;
  }
  // The count equals the snapshot size, so indices 0 to count-1 are valid for DeviceString and
  // Open until the next count.
  count = static_cast<std::uint32_t>(snapshot_.size());
  return UsbSuccess;
}

UsbStatus LibusbLibrary::DeviceString(std::uint32_t index, char* buffer, std::uint32_t option) {
  if (index >= snapshot_.size()) return UsbFailure;
  const LibusbDeviceEntry& entry = snapshot_[index];
  // The device is opened only for this one string read.
  if (option != SerialNumberOption && option != ProductStringOption) return UsbFailure;
  const std::uint8_t descriptor =
      option == SerialNumberOption ? entry.serialIndex : entry.productIndex;
  // Descriptor index 0 means the device declares no such string in USB descriptors, so there is
  // nothing to read.
  if (descriptor == 0) return UsbFailure;

  LibusbHandle* handle = nullptr;
  if (const int opened = calls_.Open(entry.device, handle); opened < 0) {
    TellOpenFailure(entry, opened);
    return UsbFailure;
  }
  char text[DeviceStringSize] = {};
  const int length = calls_.StringAscii(handle, descriptor, text, sizeof text);
  calls_.Close(handle);
  if (length < 0) return UsbFailure;
  // A reply longer than the buffer is cut to DeviceStringSize - 1 bytes so the terminating NUL
  // always fits.
  const auto kept = std::min<std::size_t>(static_cast<std::size_t>(length), DeviceStringSize - 1);
  std::copy_n(text, kept, buffer);
  buffer[kept] = '\0';
  return UsbSuccess;
}

UsbStatus LibusbLibrary::Open(std::uint32_t index, UsbHandle& handle) {
  if (index >= snapshot_.size()) return UsbFailure;
  const LibusbDeviceEntry& entry = snapshot_[index];
  constexpr int interface = LibusbOpenDevice::InterfaceNumber;

  // Endpoints come from the descriptor before the device is opened, so a device without one bulk
  // IN and one bulk OUT endpoint is refused without claiming it.
  std::vector<LibusbEndpoint> endpoints;
  BulkEndpoints bulk;
  if (calls_.InterfaceEndpoints(entry.device, interface, endpoints) < 0 ||
      !PickBulkEndpoints(endpoints, bulk)) {
    return UsbFailure;
  }

  LibusbHandle* native = nullptr;
  if (const int opened = calls_.Open(entry.device, native); opened < 0) {
    TellOpenFailure(entry, opened);
    return UsbFailure;
  }
  const int detach = calls_.SetAutoDetach(native);
  // Platforms that cannot detach kernel drivers report LIBUSB_ERROR_NOT_SUPPORTED, which is
  // tolerated; any other failure closes the device again.
  if ((detach < 0 && detach != LIBUSB_ERROR_NOT_SUPPORTED) ||
      calls_.ClaimInterface(native, interface) < 0) {
    calls_.Close(native);
    return UsbFailure;
  }
  // Each failure from here undoes the earlier steps in reverse order: release the interface, then
  // close.
  if (calls_.ControlOut(native, vendor_request::RequestType, vendor_request::Request,
                        vendor_request::Enable, 0, LibusbOpenDevice::ControlTimeoutMs) < 0) {
    calls_.ReleaseInterface(native, interface);
    calls_.Close(native);
    return UsbFailure;
  }

  // Handle numbers start at 0 and only grow, so a closed handle is never reused for another
  // device.
  handle = nextHandle_++;
  open_[handle] = std::make_unique<LibusbOpenDevice>(calls_, native, bulk);
  return UsbSuccess;
}

UsbStatus LibusbLibrary::Close(UsbHandle handle) {
  const auto found = open_.find(handle);
  if (found == open_.end()) return UsbFailure;
  const bool shut = found->second->Shut();
  // The entry is removed even when Shut fails, so the handle is invalid afterwards either way.
  open_.erase(found);
  return shut ? UsbSuccess : UsbFailure;
}

UsbStatus LibusbLibrary::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                              std::uint32_t& bytesRead) {
  LibusbOpenDevice* device = Find(handle);
  if (device == nullptr) return UsbFailure;
  std::uint32_t taken = 0;
  // Take may return fewer bytes than asked for, including none, once its wait runs out.
  if (!device->Take(buffer, length, taken)) return UsbFailure;
  bytesRead = taken;
  return UsbSuccess;
}

UsbStatus LibusbLibrary::Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t length,
                               std::uint32_t& bytesWritten) {
  LibusbOpenDevice* device = Find(handle);
  if (device == nullptr) return UsbFailure;
  const UsbStatus status = device->Write(buffer, length);
  // bytesWritten is left untouched on failure.
  if (status == UsbSuccess) bytesWritten = length;
  return status;
}

UsbStatus LibusbLibrary::Flush(UsbHandle handle, std::uint8_t, std::uint8_t receive) {
  LibusbOpenDevice* device = Find(handle);
  if (device == nullptr) return UsbFailure;
  // The transmit argument is ignored; a nonzero receive also empties the queue of received bytes.
  return device->Flush(receive != 0);
}

UsbStatus LibusbLibrary::RxQueue(UsbHandle handle, std::uint32_t& bytesQueued,
                                 std::uint32_t& queueStatus) {
  LibusbOpenDevice* device = Find(handle);
  if (device == nullptr) return UsbFailure;
  std::uint32_t queued = 0;
  if (!device->Queued(queued)) return UsbFailure;
  bytesQueued = queued;
  // The queue status is always reported as 0.
  queueStatus = 0;
  return UsbSuccess;
}

}  // namespace nerova
