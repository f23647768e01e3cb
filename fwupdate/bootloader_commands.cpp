/*
 * Sends the bootloader's commands over the device link, each building its request in a fixed local
 * buffer. Most commands go through StatusCommand, a single Exchange that awaits one status byte.
 * GetInfo awaits the whole 9-byte reply. WritePage runs its own waits through AwaitReply. One
 * WritePage call sends select, erase and two write halves in that order, since ErasePage selects
 * first and WritePage erases first. Every wait uses the profile's replyWaitMs. Bytes still
 * outstanding when a wait runs out are passed to OweLateReply with their count.
 */
#include "fwupdate/bootloader_commands.h"

#include <cstring>

#include "build_settings.h"
#include "devlink/locked_calls.h"

namespace nerova {
namespace {

constexpr std::uint8_t GetInfoOpcode = 0x00;
constexpr std::uint8_t SelectPageOpcode = 0x01;
constexpr std::uint8_t ErasePageOpcode = 0x02;
constexpr std::uint8_t WritePageOpcode = 0x03;
constexpr std::uint8_t ResetOpcode = 0x05;
constexpr std::uint8_t FlashKeysOpcode = 0x06;
constexpr std::uint8_t SignatureOpcode = 0x07;

constexpr std::uint32_t InfoReplySize = 9;
constexpr std::uint8_t StatusSuccess = 0;
// What a status slot holds before a read, so an unread slot never passes as 0.
constexpr std::uint8_t StatusUnread = 1;

// Every wait in this file takes this one timeout, so changing replyWaitMs changes them all
// together.
std::uint32_t ReplyWait(const DeviceLink& link) { return link.context.profile.replyWaitMs; }

// One request answered by one status byte: true when no byte came in time, or
// when the byte read is 0.
bool StatusCommand(DeviceLink& link, const std::uint8_t* request, std::uint32_t length,
                   bool checkHandle) {
  std::uint8_t status = StatusUnread;
  const ExchangeOutcome outcome =
      Exchange(link, request, length, &status, 1,
               {.threshold = 1, .timeoutMs = ReplyWait(link), .warnings = 0,
                .queueFailureEndsWait = false, .checkHandle = checkHandle});
  // A reply's status byte decides. NoReply counts as success, and any other outcome returns false.
  if (outcome == ExchangeOutcome::Replied) return status == StatusSuccess;
  return outcome == ExchangeOutcome::NoReply;
}

enum class ReplyStep { Read, NotCome, Failed };

// One of WritePage's waits and reads: waits afresh for `length` bytes and reads
// them. NotCome when they did not come or a queue check failed (`queueFailed`
// then set); Failed when the read failed.
ReplyStep AwaitReply(DeviceLink& link, std::uint8_t* reply, std::uint32_t length,
                     bool& queueFailed) {
  const WaitResult wait = WaitForReply(link, length, ReplyWait(link), false, false);
  // A failed queue check is only recorded and then treated like a late reply, so WritePage carries
  // on and reports it in its final result.
  if (wait.outcome == WaitOutcome::QueueFailure) queueFailed = true;
  if (wait.outcome != WaitOutcome::ReplyQueued) return ReplyStep::NotCome;
  std::uint32_t bytesRead = 0;
  if (UsbRead(link.context.usb, link.handle, reply, length, bytesRead) != UsbSuccess) {
    return ReplyStep::Failed;
  }
  return ReplyStep::Read;
}

}  // namespace

ExchangeOutcome GetInfo(DeviceLink& link, DeviceInfo& info) {
  const std::uint8_t request[] = {GetInfoOpcode};
  std::uint8_t reply[InfoReplySize] = {};
  const ExchangeOutcome outcome =
      Exchange(link, request, sizeof request, reply, InfoReplySize,
               {.threshold = InfoReplySize, .timeoutMs = ReplyWait(link),
                .warnings = InvalidHandleWarning | SendWarning | ReadWarning,
                .queueFailureEndsWait = true, .checkHandle = true});
  // On any other outcome nothing is copied, so `info` keeps whatever it held before.
  if (outcome == ExchangeOutcome::Replied) {
    std::memcpy(info.InfoPrefix, reply, sizeof info.InfoPrefix);
    info.AppVersionHigh = reply[4];
    info.AppVersionLow = reply[5];
    // High byte first: reply[6] = 0x12 and reply[7] = 0x34 give 0x1234. LastPage is not touched
    // here.
    info.Signature = static_cast<std::uint16_t>(reply[6] << 8 | reply[7]);
    info.DeviceCode = reply[8];
  }
  return outcome;
}

bool SelectPage(DeviceLink& link, std::uint8_t page) {
  const std::uint8_t request[] = {SelectPageOpcode, page};
  return StatusCommand(link, request, sizeof request, true);
}

bool ErasePage(DeviceLink& link, std::uint8_t page) {
  // Without a device nothing is sent, not even the select.
  if (link.handle == NoDevice) return false;
  // A failed select stops here, because the erase would otherwise act on whichever page was
  // selected before.
  if (!SelectPage(link, page)) return false;
  const std::uint8_t request[] = {ErasePageOpcode};
  return StatusCommand(link, request, sizeof request, true);
}

bool WritePage(DeviceLink& link, std::uint8_t page, const std::uint8_t* imageData,
               DeviceCrc& crc) {
  if (!ErasePage(link, page)) return false;

  bool queueFailed = false;
  // 2 header bytes plus 256 data bytes, 258 in all, reused for both halves.
  std::uint8_t request[2 + HalfPageSize];
  for (std::uint8_t half = 0; half < 2; ++half) {
    request[0] = WritePageOpcode;
    request[1] = half;
    // imageData must cover the whole page. For example, page 9, half 1 copies from offset 9 * 512
    // + 256 = 4864.
    std::memcpy(request + 2, imageData + page * PageSize + half * HalfPageSize, HalfPageSize);
    std::uint32_t written = 0;
    if (UsbWrite(link.context.usb, link.handle, request, sizeof request, written) != UsbSuccess) {
      return false;
    }

    // A half is answered by two status bytes, the second half also by the CRC;
    // what is not waited for once a part is late comes late.
    std::uint32_t replyLeft = half == 0 ? 2 : 4;
    bool halfAnswered = true;
    for (int statusByte = 0; statusByte < 2 && halfAnswered; ++statusByte) {
      std::uint8_t status = StatusUnread;
      const ReplyStep step = AwaitReply(link, &status, 1, queueFailed);
      if (step == ReplyStep::Failed) return false;
      if (step == ReplyStep::NotCome) {
        halfAnswered = false;
        // The count still owed includes this byte. For example, a late first status of half 1 owes
        // 4 and a late second status owes 3. The next half is still sent.
        OweLateReply(link, replyLeft);
      } else if (status != StatusSuccess) {
        return false;
      }
      // It is decremented after a late byte too. The loop then ends through halfAnswered, so the
      // value is not used again for this half.
      --replyLeft;
    }
    // Half 0 has no CRC, and a half whose status came late has its CRC counted in the debt
    // already.
    if (!halfAnswered || half == 0) continue;

    std::uint8_t crcBytes[2] = {0, 0};
    const ReplyStep step = AwaitReply(link, crcBytes, 2, queueFailed);
    if (step == ReplyStep::Failed) return false;
    if (step == ReplyStep::Read) {
      crc.value = static_cast<std::uint16_t>(crcBytes[0] << 8 | crcBytes[1]);
      crc.received = true;
    } else {
      // Both status bytes came, so replyLeft is 4 - 2 = 2, the two CRC bytes.
      OweLateReply(link, replyLeft);
    }
  }
  // Both halves are still written and read after a queue failure, but the result is false.
  return !queueFailed;
}

bool SetFlashKeys(DeviceLink& link, std::uint8_t key1, std::uint8_t key2) {
  const std::uint8_t request[] = {FlashKeysOpcode, key1, key2};
  // Unlike the other status commands, it has no handle check.
  return StatusCommand(link, request, sizeof request, false);
}

bool WriteSignature(DeviceLink& link) {
  constexpr std::uint16_t signature = settings::ValidationSignature;
  // Low byte first: a signature of 0xABCD is sent as 0xCD, then 0xAB.
  const std::uint8_t request[] = {SignatureOpcode, static_cast<std::uint8_t>(signature & 0xFF),
                                  static_cast<std::uint8_t>(signature >> 8)};
  return StatusCommand(link, request, sizeof request, true);
}

bool SendReset(DeviceLink& link) {
  if (link.handle == NoDevice) return false;
  const std::uint8_t request[] = {ResetOpcode};
  std::uint32_t written = 0;
  // Only the write's status counts. `written` is not compared with the request size.
  return UsbWrite(link.context.usb, link.handle, request, sizeof request, written) == UsbSuccess;
}

void EnterBootloaderPacket(EnterBootloaderPacketBytes& packet) {
  constexpr std::size_t headerSize = sizeof settings::EnterBootloaderHeader;
  // The minus one drops the string literal's terminator.
  constexpr std::size_t phraseSize = sizeof settings::EnterBootloaderPhrase - 1;
  static_assert(headerSize == 6 && phraseSize == 16);
  // Zeroing first leaves bytes 22 to 31 (after 6 header and 16 phrase bytes) at 0.
  std::memset(packet, 0, EnterBootloaderPacketSize);
  std::memcpy(packet, settings::EnterBootloaderHeader, headerSize);
  std::memcpy(packet + headerSize, settings::EnterBootloaderPhrase, phraseSize);
}

bool SendEnterBootloader(DeviceLink& link, const EnterBootloaderPacketBytes& packet) {
  const ExchangeOutcome outcome =
      Exchange(link, packet, EnterBootloaderPacketSize, nullptr, 0,
               {.threshold = 1, .timeoutMs = ReplyWait(link), .warnings = QueueWarning,
                .queueFailureEndsWait = false, .checkHandle = false});
  return Succeeded(outcome);
}

}  // namespace nerova
