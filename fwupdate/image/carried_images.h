#pragma once

#include "fwupdate/firmware_image.h"

namespace nerova {

// The stored image text of each edition, generated at build time from the edition's
// plain Intel HEX file. Each lives in its own library: carried_image_current and
// carried_image_classic.
extern const CarriedImage CurrentCarriedImage;
extern const CarriedImage ClassicCarriedImage;

}  // namespace nerova
