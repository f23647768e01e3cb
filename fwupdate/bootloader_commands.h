#pragma once

#include <cstdint>

#include "devlink/device_link.h"
#include "devlink/exchange.h"
#include "fwupdate/device_info.h"
#include "fwupdate/firmware_image.h"

namespace nerova {

// The bootloader's commands. Each sends one request in a fixed buffer and waits up
// to the updaters' ReplyWait for its reply; a reply that does not come is no
// failure, so true means no failure was seen, not that the device confirmed.

// Opcode 0x00: reads the 9-byte information reply into the first five fields of
// `info`, only when all 9 bytes came. Warns "Invalid Device Handle", "Error Sending
// Code" and "Error Reading Data"; a failed queue check fails silently.
ExchangeOutcome GetInfo(DeviceLink& link, DeviceInfo& info);

// Opcode 0x01: selects the page that erase and write act on.
bool SelectPage(DeviceLink& link, std::uint8_t page);

// Selects the page, then erases it (opcode 0x02).
bool ErasePage(DeviceLink& link, std::uint8_t page);

// The device's CRC of a written page: `received` tells whether its two bytes came.
struct DeviceCrc {
  std::uint16_t value = 0;
  bool received = false;
};

// Erases the page, then writes its 512 image bytes in two halves (opcode 0x03),
// each answered by two status bytes, the second half also by the page CRC, high
// byte first. When the CRC does not come, `crc` keeps what the caller gave it.
bool WritePage(DeviceLink& link, std::uint8_t page, const std::uint8_t* imageData,
               DeviceCrc& crc);

// Opcode 0x06: sets the flash keys; both 0 clears them. No handle check of its own.
bool SetFlashKeys(DeviceLink& link, std::uint8_t key1, std::uint8_t key2);

// Opcode 0x07: writes the validation signature, low byte first.
bool WriteSignature(DeviceLink& link);

// Opcode 0x05: asks the bootloader to reset the device; nothing is awaited.
bool SendReset(DeviceLink& link);

inline constexpr std::size_t EnterBootloaderPacketSize = 32;
using EnterBootloaderPacketBytes = std::uint8_t[EnterBootloaderPacketSize];

// The packet that asks the application firmware to restart into the bootloader:
// the header, the phrase without terminator, zeros.
void EnterBootloaderPacket(EnterBootloaderPacketBytes& packet);

// Sends the packet to the application and waits for one byte to be queued; each
// failed queue check shows "Error Checking Queue" and makes the result false.
bool SendEnterBootloader(DeviceLink& link, const EnterBootloaderPacketBytes& packet);

}  // namespace nerova
