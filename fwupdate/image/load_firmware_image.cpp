#include "fwupdate/image/load_firmware_image.h"

#include <algorithm>
#include <vector>

#include "fwupdate/device_info.h"
#include "fwupdate/image/parse_hex_image.h"
#include "fwupdate/image/restore_image_text.h"
#include "fwupdate/update_context.h"

namespace nerova {
namespace {

constexpr unsigned DeviceCodeOffset = 507;
constexpr unsigned VersionHighOffset = 508;
constexpr unsigned VersionLowOffset = 509;

// The highest flagged page, 0 when none is.
unsigned LastUsedPage(const FirmwareImage& image) {
  for (unsigned page = ImagePages; page-- > 0;) {
    if (image.PageUsed[page] == 1) return page;
  }
  return 0;
}

bool IsSupportedLastPage(unsigned page) {
  return std::find(std::begin(SupportedLastPages), std::end(SupportedLastPages), page) !=
         std::end(SupportedLastPages);
}

void Fail(Alerts& alerts, std::string_view text) {
  alerts.Warning(text, BlankCaption);
  UpdateOk = 0;
}

}  // namespace

void LoadFirmwareImage(const CarriedImage& carried, std::uint8_t deviceCode,
                       FirmwareImage& image, Alerts& alerts) {
  std::fill(std::begin(image.Data), std::end(image.Data), 0xFF);
  std::fill(std::begin(image.PageUsed), std::end(image.PageUsed), 0);

  // Made once per load: N is a build input and a supplied image may be far larger
  // than the bundled one.
  std::vector<char> text(carried.length);
  RestoreImageText(carried.text, text);
  if (!ParseHexImage(text, image)) {
    Fail(alerts, "input file not found");
    return;
  }

  const unsigned lastUsed = LastUsedPage(image);
  if (!IsSupportedLastPage(lastUsed)) {
    Fail(alerts, "The device specified by this hex file is not supported by this bootloader!");
    return;
  }

  const unsigned page = lastUsed * PageSize;
  image.DeviceCode = image.Data[page + DeviceCodeOffset];
  image.VersionHigh = image.Data[page + VersionHighOffset];
  image.VersionLow = image.Data[page + VersionLowOffset];

  if (image.DeviceCode < FirstDeviceCode || image.DeviceCode > LastDeviceCode) {
    Fail(alerts,
         "The selected hex file has a device code that is not recognized by this bootloader "
         "software!");
    return;
  }
  if (image.DeviceCode != deviceCode) {
    Fail(alerts, "The device code in the hex file does not match the selected device!");
  }
}

void LoadFirmwareImage(UpdateContext& context) {
  LoadFirmwareImage(context.edition.image, context.info.DeviceCode, context.image,
                    context.link.context.alerts);
}

}  // namespace nerova
