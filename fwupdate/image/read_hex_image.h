#pragma once

#include <span>
#include <string_view>

#include "fwupdate/firmware_image.h"

namespace nerova {

// Why a plain image cannot be carried, in the order the checks run.
enum class HexImageFault {
  None,
  Unparsable,           // ParseHexImage refused the text
  UnsupportedLastPage,  // the last used page is no bootloader's, or not its device code's
  UnknownDeviceCode,    // the device code is not 0x81 to 0x84
};

// The warning the updaters show for an image refused so; empty for None.
std::string_view RefusalMessage(HexImageFault fault);

// The highest used page, 0 when none is.
unsigned LastUsedPage(const FirmwareImage& image);

// Blanks `image` (0xFF, no page used), parses the plain Intel HEX text into it and
// takes its identity: device code and version from bytes 507 to 509 of its last used
// page. A sound image ends on the last page of its own device code's bootloader.
HexImageFault ReadHexImage(std::span<const char> plain, FirmwareImage& image);

}  // namespace nerova
