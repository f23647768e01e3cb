/*
 * Carries one firmware update run over the device link: find the accessory, restart it into its
 * bootloader, then with the link open load the image, check versions, program the flash and reset
 * the device. The global UpdateOk gates every device step. DetectDevice clears it and sets it to 1
 * only when it sees the bootloader's serial, and later steps clear it when they fail. RunUpdate
 * detects twice: the first pass may ask a running application to switch, and the second, after a
 * wait, has to find the bootloader. Failures are reported as warnings through the context's
 * alerts.
 */
#include "fwupdate/update_sequence.h"

#include <memory>

#include "build_settings.h"
#include "devlink/locked_calls.h"
#include "devlink/serial_tags.h"
#include "fwupdate/bootloader_commands.h"
#include "fwupdate/image/load_firmware_image.h"
#include "fwupdate/page_crc.h"
#include "platform/usb_lock.h"

namespace nerova {
namespace {

// Waited between the two detections, even when the first one already found the bootloader.
constexpr std::uint32_t BootloaderStartWaitMs = 2000;
constexpr int FirstLineY = 10;
constexpr int SecondLineY = 40;

// The count passed with each line is the number of characters ShowStatus is given to show.
constexpr StatusText UpdatingLine{"Updating Firmware                ", 33};
constexpr StatusText KeepPowerLine{"Do NOT turn power OFF            ", 33};
constexpr StatusText UpdatedLine{"Firmware update ok           ", 29};
constexpr StatusText NotUpdatedLine{"Firmware  not updated            ", 33};

// A device version of 0xFFFF counts as no application, so any image version may replace it.
constexpr std::uint16_t NoApplicationVersion = 0xFFFF;
constexpr std::uint8_t UnsetVersionByte = 0xFF;

void Warn(UpdateContext& context, std::string_view text) {
  context.link.context.alerts.Warning(text, BlankCaption);
}

bool Ask(UpdateContext& context, const YesNoQuestion& question) {
  return context.link.context.alerts.Question(question.text, question.caption);
}

std::ostream& Debug(UpdateContext& context) { return context.link.context.debug; }

void Show(StatusDisplay& status, int y, const StatusText& line) {
  status.ShowStatus(y, line.text, line.count);
}

// The accessory runs its application: asks it to restart into the bootloader.
void SwitchToBootloader(UpdateContext& context) {
  EnterBootloaderPacketBytes packet;
  EnterBootloaderPacket(packet);
  OpenLink(context.link);
  if (ApplicationFound != 1) {
    // The search met a bootloader after all: not left open for the next OpenLink,
    // which forgets the handle without closing it.
    if (context.link.handle != NoDevice) CloseLink(context.link);
    return;
  }
  // The link is closed whether or not the packet went out; only the debug line depends on success.
  if (SendEnterBootloader(context.link, packet)) {
    Debug(context) << context.edition.enterBootloaderSentDebug;
  }
  CloseLink(context.link);
}

// Stops with `message` and false.
bool Fail(UpdateContext& context, std::string_view message) {
  Warn(context, message);
  return false;
}

// Writes every used page from 9 up to LastPage and checks each against its CRC;
// stops at the first failure after showing its message.
bool WriteUsedPages(UpdateContext& context) {
  // Pages below FirstApplicationPage are never touched here; LastPage itself is included.
  const unsigned lastPage = context.info.LastPage;
  for (unsigned page = FirstApplicationPage; page <= lastPage; ++page) {
    // Pages the image leaves unused are neither written nor CRC-checked.
    if (context.image.PageUsed[page] == 0) continue;
    DeviceCrc crc;
    if (!WritePage(context.link, static_cast<std::uint8_t>(page), context.image.Data, crc)) {
      return Fail(context, "Error Writing Page");
    }
    // CRC bytes that never came prove nothing about the page.
    if (!crc.received || crc.value != PageCrc16(context.image, static_cast<std::uint8_t>(page))) {
      return Fail(context, "CRC Mismatch on Page ");
    }
  }
  return true;
}

}  // namespace

int RunUpdate(const UpdateSeams& seams) {
  const LinkContext linkContext{seams.usb, seams.clock, seams.alerts, seams.debug,
                                UpdaterProfile};
  // Kept on the heap because the constructor points link.context.bootloader at the context's own
  // infoStep, so the object must stay where it was built.
  auto context = std::make_unique<UpdateContext>(linkContext, seams.edition);
  InitializeUsbLock();

  // When the first detection fails, no status line is shown, the lock is deleted and the thread
  // exit code is 1.
  if (!DetectDevice(*context)) {
    DeleteUsbLock();
    return 1;
  }
  seams.clock.Sleep(BootloaderStartWaitMs);
  Show(seams.status, FirstLineY, UpdatingLine);
  Show(seams.status, SecondLineY, KeepPowerLine);

  // The return value is not used; only UpdateOk decides. If the bootloader is not found again, or
  // nothing is found, UpdateOk stays 0 and every device step is skipped.
  DetectDevice(*context);
  if (UpdateOk == 1) {
    OpenLink(context->link);
    if (context->link.handle == NoDevice) UpdateOk = 0;
  }
  // Each step runs only while UpdateOk is still 1, so a failed programming in CheckVersion means
  // no reset is sent.
  if (UpdateOk == 1) LoadFirmwareImage(*context);
  if (UpdateOk == 1) CheckVersion(*context);
  if (UpdateOk == 1) ResetDevice(*context);
  // Called whichever of the steps above ran.
  CloseLink(context->link);
  DeleteUsbLock();

  // The result line comes from UpdateOk; the exit code is 0 whether or not the update succeeded.
  Show(seams.status, FirstLineY, UpdateOk == 1 ? UpdatedLine : NotUpdatedLine);
  Show(seams.status, SecondLineY, seams.edition.powerCycleLine);
  return 0;
}

// Only the first device whose serial can be read decides the result: the bootloader serial sets
// UpdateOk and returns true, an unknown serial warns and returns false, and a known application
// tag triggers the switch and returns true with UpdateOk still 0. Devices whose string cannot be
// read are skipped.
bool DetectDevice(UpdateContext& context) {
  LinkContext& link = context.link.context;
  ApplicationSerialTags tags;
  BuildApplicationSerialTags(link.profile, tags);
  // Cleared first so that a failed detection never keeps an earlier success.
  UpdateOk = 0;

  std::uint32_t count = 0;
  // Only a failing count gives "Nothing connected!"; a count of zero reaches the final warning
  // instead.
  if (UsbDeviceCount(link.usb, count) != UsbSuccess) {
    Warn(context, "Nothing connected!");
    return false;
  }
  for (std::uint32_t index = 0; index < count; ++index) {
    DeviceStringBuffer serial = {};
    if (UsbDeviceString(link.usb, index, serial, SerialNumberOption) != UsbSuccess) continue;
    if (SameSerial(serial, BootloaderSerial)) {
      UpdateOk = 1;
      Debug(context) << context.edition.bootloaderFoundDebug;
      return true;
    }
    if (MatchApplicationTag(tags, serial) < 0) {
      Warn(context, context.edition.unknownDeviceMessage);
      return false;
    }
    SwitchToBootloader(context);
    return true;
  }
  Warn(context, "Error finding the selected device!");
  return false;
}

void CheckVersion(UpdateContext& context) {
  const FirmwareImage& image = context.image;
  // High byte times 256 plus low byte; for example, high 2 and low 5 give 517.
  const unsigned deviceVersion = context.info.AppVersionHigh * 256u + context.info.AppVersionLow;
  const unsigned imageVersion = image.VersionHigh * 256u + image.VersionLow;

  bool program = true;
  // Both bytes at 0xFF mark an unversioned image; this case is asked before the older-version case
  // is considered.
  if (image.VersionHigh == UnsetVersionByte && image.VersionLow == UnsetVersionByte) {
    Debug(context) << context.edition.unversionedImageDebug;
    program = Ask(context, {"Error", BlankCaption});
  } else if (imageVersion < deviceVersion && deviceVersion != NoApplicationVersion) {
    Debug(context) << context.edition.olderImageDebug;
    program = Ask(context, context.edition.olderImageQuestion);
  }
  // Answering No skips programming but leaves UpdateOk at 1, so the reset is still sent and
  // "update ok" is shown.
  if (program && !ProgramFirmware(context)) UpdateOk = 0;
}

// Order: set the keys, erase the signature page at LastPage, write and CRC-check the pages, write
// the signature, read the device info back and compare it, then clear the keys. The signature is
// written only after every page has passed its CRC check.
bool ProgramFirmware(UpdateContext& context) {
  DeviceLink& link = context.link;
  if (link.handle == NoDevice ||
      !SetFlashKeys(link, settings::FlashKey1, settings::FlashKey2)) {
    return Fail(context, "Error setting Flash key codes");
  }
  if (!ErasePage(link, context.info.LastPage)) {
    return Fail(context, "Error erasing Validation Signature page");
  }
  if (!WriteUsedPages(context)) return false;
  if (!WriteSignature(link)) return Fail(context, context.edition.signatureWriteFailedMessage);

  // Only a reply read now can prove the signature; an earlier one proves nothing.
  bool replied = false;
  // A failed read returns false without a warning from here.
  if (!ReadDeviceInfo(link, context.info, context.edition, &replied)) return false;
  if (!replied || context.info.Signature != settings::ValidationSignature) {
    return Fail(context, "Validation Signature Mismatch");
  }
  // A handle lost by this point counts as a failure to clear the keys.
  if (link.handle == NoDevice || !SetFlashKeys(link, 0, 0)) {
    return Fail(context, "Error clearing Flash key codes");
  }
  return true;
}

// A failed reset only warns; UpdateOk is unchanged.
void ResetDevice(UpdateContext& context) {
  if (context.link.handle == NoDevice || !SendReset(context.link)) {
    Warn(context, "Error Resetting Firmware");
  }
}

}  // namespace nerova
