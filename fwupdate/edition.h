#pragma once

#include <cstddef>
#include <string_view>

#include "fwupdate/firmware_image.h"

namespace nerova {

// A status line: its text and the number of its characters drawn.
struct StatusText {
  std::string_view text;
  std::size_t count;
};

// A yes/no box.
struct YesNoQuestion {
  std::string_view text;
  std::string_view caption;
};

// Everything that tells one updater edition from the other.
struct Edition {
  std::string_view about;  // the About box's program line

  // Detection.
  std::string_view bootloaderFoundDebug;     // empty: no line
  std::string_view enterBootloaderSentDebug;
  std::string_view unknownDeviceMessage;     // a serial that is no accessory's

  // ReadDeviceInfo writes "Application Version: %d.%d\n".
  bool reportsApplicationVersion;

  // Version check.
  std::string_view unversionedImageDebug;    // both image version bytes 0xFF
  std::string_view olderImageDebug;
  YesNoQuestion olderImageQuestion;

  // Programming.
  std::string_view signatureWriteFailedMessage;

  // The final line at y = 40.
  StatusText powerCycleLine;

  // The firmware the edition carries.
  const CarriedImage& image;
};

}  // namespace nerova
