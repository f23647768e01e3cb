#pragma once

#include <cstdint>

#include "devlink/device_link.h"
#include "fwupdate/device_info.h"
#include "fwupdate/firmware_image.h"

namespace nerova {

struct Edition;

// 1 while the current update has so far succeeded; cleared by each detection.
extern std::uint8_t UpdateOk;

// One run of the update worker.
struct UpdateContext {
  UpdateContext(const LinkContext& linkContext, const Edition& edition)
      : link(linkContext), info{}, image{}, edition(edition) {}

  DeviceLink link;
  DeviceInfo info;
  FirmwareImage image;
  const Edition& edition;
};

}  // namespace nerova
