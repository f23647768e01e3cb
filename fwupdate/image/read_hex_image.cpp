/*
 * Reads a plain image and checks its identity. ReadHexImage blanks the image, parses it, finds the
 * last used page and checks it against the supported last pages. It then reads the device code and
 * version from that page and checks that the device code names that same last page. RefusalMessage
 * turns each fault into the warning text.
 */
#include "fwupdate/image/read_hex_image.h"

#include <algorithm>
#include <iterator>

#include "fwupdate/device_info.h"
#include "fwupdate/image/parse_hex_image.h"

namespace nerova {
namespace {

// Offsets within the last used page, not within the whole image.
constexpr unsigned DeviceCodeOffset = 507;
constexpr unsigned VersionHighOffset = 508;
constexpr unsigned VersionLowOffset = 509;

bool IsSupportedLastPage(unsigned page) {
  return std::find(std::begin(SupportedLastPages), std::end(SupportedLastPages), page) !=
         std::end(SupportedLastPages);
}

}  // namespace

std::string_view RefusalMessage(HexImageFault fault) {
  switch (fault) {
    case HexImageFault::None:
      break;
    case HexImageFault::Unparsable:
      return "input file not found";
    case HexImageFault::UnsupportedLastPage:
      return "The device specified by this hex file is not supported by this bootloader!";
    case HexImageFault::UnknownDeviceCode:
      return "The selected hex file has a device code that is not recognized by this "
             "bootloader software!";
  }
  // None reaches here and yields an empty view.
  return {};
}

unsigned LastUsedPage(const FirmwareImage& image) {
  // Counts down from 125 to 0. The test-then-decrement form stops after page 0 without wrapping.
  for (unsigned page = ImagePages; page-- > 0;) {
    if (image.PageUsed[page] == 1) return page;
  }
  return 0;
}

HexImageFault ReadHexImage(std::span<const char> plain, FirmwareImage& image) {
  // Unwritten bytes read 0xFF, so an image without version bytes shows 0xFF in both of them.
  std::fill(std::begin(image.Data), std::end(image.Data), 0xFF);
  std::fill(std::begin(image.PageUsed), std::end(image.PageUsed), 0);
  if (!ParseHexImage(plain, image)) return HexImageFault::Unparsable;

  const unsigned lastUsed = LastUsedPage(image);
  // The identity bytes are read only from a page that is some device's last page, that is 29, 62
  // or 124.
  if (!IsSupportedLastPage(lastUsed)) return HexImageFault::UnsupportedLastPage;

  // For example, last page 62 starts at 31744, so the device code sits at 32251.
  const unsigned page = lastUsed * PageSize;
  image.DeviceCode = image.Data[page + DeviceCodeOffset];
  image.VersionHigh = image.Data[page + VersionHighOffset];
  image.VersionLow = image.Data[page + VersionLowOffset];

  if (image.DeviceCode < FirstDeviceCode || image.DeviceCode > LastDeviceCode) {
    return HexImageFault::UnknownDeviceCode;
  }
  // Pages past the device's last one would never be programmed.
  if (lastUsed != SupportedLastPages[image.DeviceCode - FirstDeviceCode]) {
    return HexImageFault::UnsupportedLastPage;
  }
  return HexImageFault::None;
}

}  // namespace nerova
