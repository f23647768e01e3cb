#pragma once

// The descriptors of the simulated accessory as a full-speed USB device: one
// configuration with interface 0 (class 0xFF) and two 64-byte bulk endpoints,
// IN 0x81 and OUT 0x01, and three strings in US English.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerova {

namespace usb_device {
inline constexpr std::uint8_t BulkIn = 0x81;
inline constexpr std::uint8_t BulkOut = 0x01;
inline constexpr std::uint16_t BulkPacketSize = 64;
inline constexpr std::uint8_t ControlPacketSize = 64;
inline constexpr std::uint8_t InterfaceNumber = 0;
inline constexpr std::uint8_t InterfaceClass = 0xFF;
inline constexpr std::uint8_t ConfigurationValue = 1;
inline constexpr std::uint16_t LanguageUsEnglish = 0x0409;
inline constexpr char Manufacturer[] = "Nerova";
}  // namespace usb_device

// What the descriptors say that changes with the accessory.
struct UsbIdentity {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t bcdDevice = 0;
  std::string product;
  std::string serial;
};

// The firmware version major.minor as bcdDevice: 2.1 is 0x0201, 1.12 is 0x0112; each
// part above 99 counts as 99.
std::uint16_t BcdDeviceOf(std::uint16_t version);

std::vector<std::uint8_t> DeviceDescriptor(const UsbIdentity& identity);
// The configuration descriptor with its interface and endpoints (32 bytes).
std::vector<std::uint8_t> ConfigurationDescriptor();
// A string descriptor: the text in UTF-16LE (text is ASCII), at most 126 characters.
std::vector<std::uint8_t> StringDescriptor(std::string_view text);

// The answer to GET_DESCRIPTOR(wValue = type << 8 | index): the whole descriptor
// (the caller cuts it to wLength); nothing for one the device does not have, which
// it stalls. String 0 lists the language; strings 1 to 3 are the manufacturer, the
// product and the serial, in any language asked.
std::optional<std::vector<std::uint8_t>> DescriptorFor(const UsbIdentity& identity,
                                                       std::uint16_t value);

}  // namespace nerova
