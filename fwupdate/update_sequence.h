#pragma once

#include <ostream>

#include "devlink/usb_library.h"
#include "fwupdate/edition.h"
#include "fwupdate/status_display.h"
#include "fwupdate/update_context.h"
#include "platform/alerts.h"
#include "platform/clock.h"

namespace nerova {

// What one update run works with, chosen by the front end.
struct UpdateSeams {
  UsbLibrary& usb;
  Clock& clock;
  Alerts& alerts;
  std::ostream& debug;  // the debug lines
  StatusDisplay& status;
  const Edition& edition;
};

// The update worker: finds the accessory, switches it into its bootloader, loads
// and checks the carried image, programs and seals the flash and resets the device.
// Makes UsbLock ready at its start and deletes it after its last library call.
// Returns the thread exit code: 1 when the first detection fails, else 0.
int RunUpdate(const UpdateSeams& seams);

// Finds the accessory; asks it to restart into the bootloader when its application
// runs. True when the worker may go on; UpdateOk is 1 when the bootloader was found.
bool DetectDevice(UpdateContext& context);

// Compares the image's version with the device's, asks where needed and programs.
// Clears UpdateOk when programming fails; the answer No leaves it as it is.
void CheckVersion(UpdateContext& context);

// Writes every used page from 9 up to LastPage, each checked by its CRC, then writes
// and verifies the validation signature. Shows the failure's message and stops at
// the first failure.
bool ProgramFirmware(UpdateContext& context);

// Sends the bootloader's reset; "Error Resetting Firmware" when it cannot.
void ResetDevice(UpdateContext& context);

}  // namespace nerova
