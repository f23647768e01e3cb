/*
 * Defines the classic edition's texts. It writes the application version and no bootloader-found
 * line, and carries ClassicCarriedImage.
 */
#include "fwupdate/classic/classic_edition.h"

#include "fwupdate/image/carried_images.h"

namespace nerova {

// The power-cycle count includes the trailing spaces, so they paint over leftover text at y = 40.
const Edition ClassicEdition{
    .about = "Nerova Update",
    .bootloaderFoundDebug = "",
    .enterBootloaderSentDebug = "Bootload is enabled\n",
    .unknownDeviceMessage = "Nothing connected!",
    .reportsApplicationVersion = true,
    .unversionedImageDebug = "Wrong firmware version",
    .olderImageDebug = "\nReplacing with an older firmare ?",
    .olderImageQuestion = {"\nReplacing with an older firmare", "Ok?"},
    .signatureWriteFailedMessage = "Error writing Validation Signature",
    .powerCycleLine = {"Power cycle your unit                       ", 44},
    .image = ClassicCarriedImage,
};

}  // namespace nerova
