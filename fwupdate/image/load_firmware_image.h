#pragma once

#include <cstdint>

#include "fwupdate/firmware_image.h"
#include "platform/alerts.h"

namespace nerova {

// Restores and parses the carried image into `image` and checks it against the
// device's code. On every failure shows its message and clears UpdateOk; an accepted
// image leaves UpdateOk as it was.
void LoadFirmwareImage(const CarriedImage& carried, std::uint8_t deviceCode,
                       FirmwareImage& image, Alerts& alerts);

}  // namespace nerova
