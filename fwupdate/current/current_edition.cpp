/*
 * Defines the current edition's texts. It writes no application version, asks one question for
 * unversioned and older images alike, and carries CurrentCarriedImage.
 */
#include "fwupdate/current/current_edition.h"

#include "fwupdate/image/carried_images.h"

namespace nerova {

const Edition CurrentEdition{
    .about = "Nerova Update, Version 2.1",
    .bootloaderFoundDebug = "Boot\n",
    .enterBootloaderSentDebug = "Updating\n",
    .unknownDeviceMessage = "Error",
    .reportsApplicationVersion = false,
    .unversionedImageDebug = "Download file is old, continue?",
    .olderImageDebug = "Download file is old, continue?",
    .olderImageQuestion = {"Download file is old, continue?", "Error"},
    .signatureWriteFailedMessage = "Error",
    .powerCycleLine = {"You must power cycle your unit                       ", 53},
    .image = CurrentCarriedImage,
};

}  // namespace nerova
