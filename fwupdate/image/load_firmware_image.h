#pragma once

#include <cstdint>

#include "fwupdate/firmware_image.h"
#include "fwupdate/image/read_hex_image.h"
#include "platform/alerts.h"

namespace nerova {

struct UpdateContext;

// The image stage of an update: loads the edition's carried image into the context's
// FirmwareImage against the opened device's code, warning through the link's Alerts.
void LoadFirmwareImage(UpdateContext& context);

// Restores the carried image, reads it into `image` (ReadHexImage) and checks it
// against the device's code. On every failure shows its message and clears UpdateOk;
// an accepted image leaves UpdateOk as it was.
void LoadFirmwareImage(const CarriedImage& carried, std::uint8_t deviceCode,
                       FirmwareImage& image, Alerts& alerts);

}  // namespace nerova
