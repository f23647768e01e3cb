// The resident bootloader: information, page selection, erase, half-page writes
// with the page CRC, flash keys, the validation signature and reset.
#include <algorithm>

#include "accessory/simulated_accessory.h"
#include "build_settings.h"
#include "platform/crc16_kermit.h"

namespace nerova {
namespace {

enum Opcode : std::uint8_t {
  GetInfo = 0x00,
  SelectPage = 0x01,
  ErasePage = 0x02,
  WriteHalf = 0x03,
  Reset = 0x05,
  SetFlashKeys = 0x06,
  WriteSignature = 0x07,
};

constexpr std::size_t HalfSize = AccessoryPageSize / 2;
// Opcode, half number, then the 256 data bytes of that half.
constexpr std::size_t WriteHalfLength = 2 + HalfSize;

// The length of each request; zero for an opcode the bootloader does not know.
std::size_t RequestLength(std::uint8_t opcode) {
  switch (opcode) {
    case GetInfo:
    case ErasePage:
    case Reset:
      return 1;
    case SelectPage:
      return 2;
    case SetFlashKeys:
    case WriteSignature:
      return 3;
    case WriteHalf:
      return WriteHalfLength;
    default:
      return 0;
  }
}

}  // namespace

// Keys are checked before the page, so without keys even a protected page reports
// StatusKeysNotSet. With device code 0x84, pages 9 to 124 pass; page 8 or 125 is refused.
std::uint8_t SimulatedAccessory::CheckPageWritable() const {
  if (!keysSet_) return StatusKeysNotSet;
  if (selectedPage_ < FirstWritablePage || selectedPage_ > AccessoryLastPage(state_.deviceCode)) {
    return StatusPageRefused;
  }
  return StatusOk;
}

void SimulatedAccessory::ServeBootloader(std::span<const std::uint8_t> request) {
  const std::uint8_t opcode = request[0];
  const std::size_t length = RequestLength(opcode);
  // Unknown opcodes and wrong lengths get no reply, only the counter.
  if (length == 0 || request.size() != length) {
    ++counters_.ignoredRequests;
    return;
  }
  switch (opcode) {
    case GetInfo: {
      const std::uint16_t version = StoredApplicationVersion(state_);
      const std::uint16_t signature = StoredSignature(state_);
      // Nine bytes: the prefix, the stored version high byte first, the signature high byte first
      // (the reverse of its flash order) and the device code.
      Reply({AccessoryInfoPrefix[0], AccessoryInfoPrefix[1], AccessoryInfoPrefix[2],
             AccessoryInfoPrefix[3], static_cast<std::uint8_t>(version >> 8),
             static_cast<std::uint8_t>(version & 0xFF), static_cast<std::uint8_t>(signature >> 8),
             static_cast<std::uint8_t>(signature & 0xFF), state_.deviceCode});
      return;
    }
    case SelectPage:
      if (StatusFaultFor(opcode, 1)) return;
      // Any page below 126 can be selected, protected ones included; erase and write refuse them
      // later.
      if (request[1] >= AccessoryPages) {
        Reply({StatusBadRequest});
        return;
      }
      selectedPage_ = request[1];
      Reply({StatusOk});
      return;
    case ErasePage:
      if (StatusFaultFor(opcode, 1)) return;
      EraseSelectedPage();
      return;
    case WriteHalf:
      if (StatusFaultFor(opcode, 2)) return;
      WriteHalfPage(request);
      return;
    case Reset:
      // No reply: the device only leaves, coming back in application mode just when the flash
      // carries the valid signature.
      LeaveBus(HasValidSignature(state_) ? AccessoryMode::Application : AccessoryMode::Bootloader);
      return;
    case SetFlashKeys: {
      if (StatusFaultFor(opcode, 1)) return;
      // Zeros clear the keys and succeed; wrong keys also clear them but report StatusBadRequest.
      const bool clear = request[1] == 0 && request[2] == 0;
      const bool keys = request[1] == settings::FlashKey1 && request[2] == settings::FlashKey2;
      keysSet_ = keys;
      Reply({clear || keys ? StatusOk : StatusBadRequest});
      return;
    }
    case WriteSignature:
      if (StatusFaultFor(opcode, 1)) return;
      if (!keysSet_) {
        Reply({StatusKeysNotSet});
        return;
      }
      // Only the keys are needed; the signature goes to the device code's last page whatever page
      // is selected.
      StoreSignature(state_, static_cast<std::uint16_t>(request[1] | request[2] << 8));
      Reply({StatusOk});
      return;
  }
}

void SimulatedAccessory::EraseSelectedPage() {
  const std::uint8_t status = CheckPageWritable();
  if (status == StatusOk) {
    auto page = state_.flash.begin() + selectedPage_ * AccessoryPageSize;
    std::fill(page, page + AccessoryPageSize, 0xFF);
  }
  Reply({status});
}

void SimulatedAccessory::WriteHalfPage(std::span<const std::uint8_t> request) {
  const std::uint8_t half = request[1];
  std::uint8_t status = CheckPageWritable();
  if (status == StatusOk && half > 1) status = StatusBadRequest;
  if (status != StatusOk) {
    // A refused half-write repeats the status so the reply has the two-byte width of a successful
    // one.
    Reply({status, status});
    return;
  }
  const std::size_t pageStart = selectedPage_ * AccessoryPageSize;
  // Half 1 lands 256 bytes into the page; the bytes replace the flash contents directly, with no
  // erase required.
  std::copy(request.begin() + 2, request.end(), state_.flash.begin() + pageStart + half * HalfSize);
  if (half == 0) {
    Reply({StatusOk, StatusOk});
    return;
  }
  // The CRC covers the whole 512-byte page after the second half, so the first half's bytes are
  // checked too; it is sent high byte first.
  const std::uint16_t crc = Crc16Kermit(std::span(state_.flash).subspan(pageStart, AccessoryPageSize));
  Reply({StatusOk, StatusOk, static_cast<std::uint8_t>(crc >> 8),
         static_cast<std::uint8_t>(crc & 0xFF)});
  // The CRC reply is already queued, so power is lost only after the page is written and answered.
  if (faults.powerLossAfterPage == selectedPage_) LeaveBus(AccessoryMode::Bootloader);
}

}  // namespace nerova
