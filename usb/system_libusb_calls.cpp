/*
 * Implements LibusbCalls with the system libusb library, holding one context set by Init and
 * cleared by Exit. LibusbDevice and LibusbHandle are opaque types cast to and from libusb's own
 * device and handle pointers. Every other call forwards to the matching libusb function and
 * returns its result code.
 */
#include <libusb.h>

#include "usb/libusb_calls.h"

namespace nerova {
namespace {

libusb_device* Native(LibusbDevice* device) { return reinterpret_cast<libusb_device*>(device); }
libusb_device_handle* Native(LibusbHandle* handle) {
  return reinterpret_cast<libusb_device_handle*>(handle);
}

}  // namespace

int SystemLibusbCalls::Init() { return libusb_init(&context_); }

void SystemLibusbCalls::Exit() {
  // A null check avoids exiting a context that Init never created.
  if (context_ != nullptr) libusb_exit(context_);
  context_ = nullptr;
}

int SystemLibusbCalls::ListDevices(std::vector<LibusbDeviceEntry>& devices) {
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context_, &list);
  // A negative libusb error code is returned before anything is appended.
  if (count < 0) return static_cast<int>(count);
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor descriptor{};
    // Devices whose descriptor cannot be read are left out of the result.
    if (libusb_get_device_descriptor(list[i], &descriptor) != 0) continue;
    // Each kept device gets its own reference, so it outlives the list freed below; the caller
    // must Unref every entry.
    devices.push_back({reinterpret_cast<LibusbDevice*>(libusb_ref_device(list[i])),
                       descriptor.idVendor, descriptor.idProduct, descriptor.iSerialNumber,
                       descriptor.iProduct, libusb_get_bus_number(list[i]),
                       libusb_get_device_address(list[i])});
  }
  // Passing 1 drops the list's own references, leaving only those taken above.
  libusb_free_device_list(list, 1);
  return 0;
}

void SystemLibusbCalls::Unref(LibusbDevice* device) { libusb_unref_device(Native(device)); }

int SystemLibusbCalls::InterfaceEndpoints(LibusbDevice* device, int number,
                                          std::vector<LibusbEndpoint>& endpoints) {
  libusb_config_descriptor* config = nullptr;
  const int result = libusb_get_active_config_descriptor(Native(device), &config);
  if (result != 0) return result;
  // Only alternate setting 0 of the interface with the given number is read; if none matches, the
  // result is 0 with no endpoints appended.
  for (int i = 0; i < config->bNumInterfaces; ++i) {
    const libusb_interface& interface = config->interface[i];
    if (interface.num_altsetting < 1) continue;
    const libusb_interface_descriptor& setting = interface.altsetting[0];
    if (setting.bInterfaceNumber != number) continue;
    for (int e = 0; e < setting.bNumEndpoints; ++e) {
      const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
      endpoints.push_back(
          {endpoint.bEndpointAddress, endpoint.bmAttributes, endpoint.wMaxPacketSize});
    }
  }
  libusb_free_config_descriptor(config);
  return 0;
}

int SystemLibusbCalls::Open(LibusbDevice* device, LibusbHandle*& handle) {
  libusb_device_handle* native = nullptr;
  const int result = libusb_open(Native(device), &native);
  // The handle is written even on failure, when libusb leaves it null.
  handle = reinterpret_cast<LibusbHandle*>(native);
  return result;
}

void SystemLibusbCalls::Close(LibusbHandle* handle) { libusb_close(Native(handle)); }

int SystemLibusbCalls::StringAscii(LibusbHandle* handle, std::uint8_t index, char* buffer,
                                   int size) {
  return libusb_get_string_descriptor_ascii(Native(handle), index,
                                            reinterpret_cast<unsigned char*>(buffer), size);
}

int SystemLibusbCalls::SetAutoDetach(LibusbHandle* handle) {
  return libusb_set_auto_detach_kernel_driver(Native(handle), 1);
}

int SystemLibusbCalls::ClaimInterface(LibusbHandle* handle, int number) {
  return libusb_claim_interface(Native(handle), number);
}

int SystemLibusbCalls::ReleaseInterface(LibusbHandle* handle, int number) {
  return libusb_release_interface(Native(handle), number);
}

int SystemLibusbCalls::ControlOut(LibusbHandle* handle, std::uint8_t requestType,
                                  std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                  unsigned timeoutMs) {
  // A null buffer with length 0 makes this a control transfer without a data stage.
  return libusb_control_transfer(Native(handle), requestType, request, value, index, nullptr, 0,
                                 timeoutMs);
}

int SystemLibusbCalls::Bulk(LibusbHandle* handle, std::uint8_t endpoint, std::uint8_t* data,
                            int length, int& transferred, unsigned timeoutMs) {
  // Reset first, so callers see 0 bytes when the transfer fails before moving any.
  transferred = 0;
  return libusb_bulk_transfer(Native(handle), endpoint, data, length, &transferred, timeoutMs);
}

int SystemLibusbCalls::ClearHalt(LibusbHandle* handle, std::uint8_t endpoint) {
  return libusb_clear_halt(Native(handle), endpoint);
}

}  // namespace nerova
