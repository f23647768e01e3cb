/*
 * Builds the standard USB descriptors of the simulated device as byte vectors: a device descriptor
 * filled from a UsbIdentity, a fixed configuration block with one interface and two bulk
 * endpoints, and string descriptors widened from ASCII to UTF-16LE. DescriptorFor splits a
 * GET_DESCRIPTOR wValue into type and index and dispatches to these builders. It returns nothing
 * for any pair it does not know, so the caller can stall. Every multi-byte field is written low
 * byte first through Low and High.
 */
#include "sim/usb_descriptors.h"

#include <algorithm>

namespace nerova {
namespace {

// Descriptor type codes, used both as byte 1 of each descriptor and as the high byte of wValue in
// DescriptorFor.
enum DescriptorType : std::uint8_t {
  Device = 1,
  Configuration = 2,
  String = 3,
  Interface = 4,
  Endpoint = 5,
};

// String indexes that the device descriptor's string fields point at; DescriptorFor answers
// exactly these four.
enum StringIndex : std::uint8_t { Languages = 0, ManufacturerString = 1, ProductString = 2,
                                  SerialString = 3 };

constexpr std::uint8_t BulkAttributes = 0x02;
constexpr std::uint8_t BusPowered = 0x80;
constexpr std::uint8_t MaxPower100mA = 50;  // in 2 mA units

std::uint8_t Low(std::uint16_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
std::uint8_t High(std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8); }

// Clamps to 99, then puts the tens in the high nibble and the units in the low one: 12 gives 0x12,
// and 150 is clamped to 99, giving 0x99.
std::uint8_t Bcd(unsigned value) {
  value = std::min(value, 99u);
  return static_cast<std::uint8_t>((value / 10) << 4 | (value % 10));
}

}  // namespace

// Each byte of the version is converted on its own: 0x010C (1.12) gives Bcd(1) = 0x01 in the high
// byte and Bcd(12) = 0x12 in the low byte, so 0x0112.
std::uint16_t BcdDeviceOf(std::uint16_t version) {
  return static_cast<std::uint16_t>(Bcd(version >> 8) << 8 | Bcd(version & 0xFF));
}

std::vector<std::uint8_t> DeviceDescriptor(const UsbIdentity& identity) {
  // bLength 18; the three string index fields reuse StringIndex, so they must stay in step with
  // the cases in DescriptorFor.
  return {18,
          Device,
          0x00, 0x02,  // bcdUSB 2.00
          0x00,        // class, subclass and protocol: per interface
          0x00,
          0x00,
          usb_device::ControlPacketSize,
          Low(identity.vendorId), High(identity.vendorId),
          Low(identity.productId), High(identity.productId),
          Low(identity.bcdDevice), High(identity.bcdDevice),
          ManufacturerString,
          ProductString,
          SerialString,
          1};  // one configuration
}

std::vector<std::uint8_t> ConfigurationDescriptor() {
  // 32 bytes in all: configuration 9, interface 9 and two endpoints of 7 each; the total fits in
  // the low byte, so the high byte is 0.
  constexpr std::uint8_t totalLength = 9 + 9 + 7 + 7;
  return {9, Configuration, totalLength, 0x00,
          1,  // one interface
          usb_device::ConfigurationValue,
          0,  // no configuration string
          BusPowered, MaxPower100mA,
          // Interface 0, alternate setting 0, two endpoints, vendor class, no string.
          9, Interface, usb_device::InterfaceNumber, 0, 2, usb_device::InterfaceClass, 0, 0, 0,
          // Bulk IN and bulk OUT; bInterval is unused for bulk at full speed.
          7, Endpoint, usb_device::BulkIn, BulkAttributes, Low(usb_device::BulkPacketSize),
          High(usb_device::BulkPacketSize), 0,
          7, Endpoint, usb_device::BulkOut, BulkAttributes, Low(usb_device::BulkPacketSize),
          High(usb_device::BulkPacketSize), 0};
}

std::vector<std::uint8_t> StringDescriptor(std::string_view text) {
  // bLength is one byte: 126 characters give 2 + 252 = 254, while 127 would give 256 and wrap to
  // 0.
  text = text.substr(0, 126);
  std::vector<std::uint8_t> descriptor = {static_cast<std::uint8_t>(2 + 2 * text.size()), String};
  for (const char c : text) {
    descriptor.push_back(static_cast<std::uint8_t>(c));
    descriptor.push_back(0);
  }
  return descriptor;
}

std::optional<std::vector<std::uint8_t>> DescriptorFor(const UsbIdentity& identity,
                                                       std::uint16_t value) {
  // wValue carries the type in its high byte and the index in its low byte, so 0x0302 asks for
  // string 2, the product.
  const std::uint8_t index = Low(value);
  switch (High(value)) {
    case Device:
      if (index == 0) return DeviceDescriptor(identity);
      return std::nullopt;
    case Configuration:
      if (index == 0) return ConfigurationDescriptor();
      return std::nullopt;
    case String:
      switch (index) {
        case Languages:
          // String 0 is the language list: bLength 4 and one LANGID written low byte first.
          return std::vector<std::uint8_t>{4, String, Low(usb_device::LanguageUsEnglish),
                                           High(usb_device::LanguageUsEnglish)};
        case ManufacturerString:
          return StringDescriptor(usb_device::Manufacturer);
        case ProductString:
          return StringDescriptor(identity.product);
        case SerialString:
          return StringDescriptor(identity.serial);
        default:
          return std::nullopt;
      }
    default:
      return std::nullopt;  // among them the device qualifier: a full-speed-only device
  }
}

}  // namespace nerova
