#pragma once

#include <cstdint>

#include "devlink/device_link.h"
#include "fwupdate/device_info.h"
#include "fwupdate/edition.h"
#include "fwupdate/firmware_image.h"
#include "fwupdate/read_device_info.h"

namespace nerova {

// 1 while the current update has so far succeeded; cleared by each detection.
extern std::uint8_t UpdateOk;

// One run of the update worker. The link reads the bootloader's information into
// `info` and resets its LastPage on every close.
struct UpdateContext {
  UpdateContext(const LinkContext& linkContext, const Edition& edition)
      : link(linkContext), info{}, image{}, edition(edition), infoStep(info, edition) {
    link.context.bootloader = &infoStep;
  }
  UpdateContext(const UpdateContext&) = delete;
  UpdateContext& operator=(const UpdateContext&) = delete;

  DeviceLink link;
  DeviceInfo info;
  FirmwareImage image;
  const Edition& edition;
  DeviceInfoStep infoStep;
};

}  // namespace nerova
