// The application firmware: EDID requests and the enter-bootloader packet.
#include <algorithm>
#include <cstring>

#include "accessory/simulated_accessory.h"
#include "build_settings.h"

namespace nerova {
namespace {

constexpr std::uint8_t EdidReadOpcode = 0x11;
constexpr std::uint8_t EdidWriteOpcode = 0x10;
constexpr std::uint8_t EdidStatusOpcode = 0x02;
constexpr std::size_t EdidReadLength = 4;
constexpr std::size_t EdidWriteLength = 12;
constexpr std::size_t EdidWriteData = 8;
constexpr std::size_t EdidStatusLength = 8;
constexpr std::size_t EdidStatusReplyLength = 10;
constexpr std::size_t EnterBootloaderLength = 32;

// Matches exactly 32 bytes: the header from settings, then the phrase without its terminating nul,
// then only zero bytes to the end; any other length or a nonzero pad byte is not the packet.
bool IsEnterBootloaderPacket(std::span<const std::uint8_t> request) {
  if (request.size() != EnterBootloaderLength) return false;
  const std::size_t header = sizeof settings::EnterBootloaderHeader;
  const std::size_t phrase = sizeof settings::EnterBootloaderPhrase - 1;
  if (std::memcmp(request.data(), settings::EnterBootloaderHeader, header) != 0) return false;
  if (std::memcmp(request.data() + header, settings::EnterBootloaderPhrase, phrase) != 0) {
    return false;
  }
  return std::all_of(request.begin() + header + phrase, request.end(),
                     [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace

void SimulatedAccessory::ServeApplication(std::span<const std::uint8_t> request) {
  if (IsEnterBootloaderPacket(request)) {
    // The acknowledgement is queued before LeaveBus schedules the departure, so it can still be
    // taken after the device has left.
    Reply({StatusOk});
    LeaveBus(AccessoryMode::Bootloader);
    return;
  }
  const std::uint8_t opcode = request[0];
  if (opcode == EdidReadOpcode && request.size() == EdidReadLength) {
    const std::uint8_t count = request[1];
    const Edid* edid = EdidAt(state_, request[2]);
    // The reply is always count bytes; an unknown address leaves them 0xFF and counts a read error
    // instead of a reading, and a count of 0 gives an empty reply that Reply drops.
    std::vector<std::uint8_t> reply(count, 0xFF);
    if (edid == nullptr) {
      ++state_.edidReadErrors;
    } else {
      ++state_.edidReadings;
      // Offsets wrap at 256, so reading 4 bytes from offset 254 gives bytes 254, 255, 0 and 1.
      for (std::size_t i = 0; i < count; ++i) reply[i] = (*edid)[(request[3] + i) % EdidSize];
    }
    Reply(std::move(reply));
    return;
  }
  if (opcode == EdidWriteOpcode && request.size() == EdidWriteLength) {
    if (StatusFaultFor(opcode, 1)) return;
    const std::uint8_t address = request[2];
    Edid* edid = EdidAt(state_, address);
    if (edid == nullptr) {
      Reply({StatusNoSuchEdid});
    } else if (address == 0xA0 || address == 0xB0) {
      Reply({StatusEdidReadOnly});
    } else {
      for (std::size_t i = 0; i < EdidWriteData; ++i) {
        (*edid)[(request[3] + i) % EdidSize] = request[4 + i];
      }
      Reply({StatusOk});
    }
    return;
  }
  if (opcode == EdidStatusOpcode && request.size() == EdidStatusLength) {
    std::vector<std::uint8_t> reply(EdidStatusReplyLength, 0);
    reply[0] = state_.edidReadErrors;
    reply[1] = state_.edidReadings;
    // Byte 2 of the request is echoed; the rest of the 10-byte reply stays zero.
    reply[2] = request[2];
    Reply(std::move(reply));
    return;
  }
  // Neither opcode nor length matched: no reply, only the counter.
  ++counters_.ignoredRequests;
}

}  // namespace nerova
