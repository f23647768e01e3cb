#include "fwupdate/image/load_firmware_image.h"

#include <vector>

#include "fwupdate/image/restore_image_text.h"
#include "fwupdate/update_context.h"

namespace nerova {
namespace {

void Fail(Alerts& alerts, std::string_view text) {
  alerts.Warning(text, BlankCaption);
  UpdateOk = 0;
}

}  // namespace

void LoadFirmwareImage(const CarriedImage& carried, std::uint8_t deviceCode,
                       FirmwareImage& image, Alerts& alerts) {
  // Made once per load: N is a build input and a supplied image may be far larger
  // than the bundled one.
  std::vector<char> text(carried.length);
  RestoreImageText(carried.text, text);
  const HexImageFault fault = ReadHexImage(text, image);
  if (fault != HexImageFault::None) {
    Fail(alerts, RefusalMessage(fault));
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
