#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/edid_slot.h"
#include "devlink/device_link.h"
#include "edid/edid_block.h"
#include "platform/clock.h"
#include "platform/recording_alerts.h"

namespace nerova {

// The accessory's EDIDs through edidutil's device link, for one command. A failure
// is told once on standard error, named after `command`.
class EdidDevice {
 public:
  explicit EdidDevice(std::string_view command);
  ~EdidDevice();
  EdidDevice(const EdidDevice&) = delete;
  EdidDevice& operator=(const EdidDevice&) = delete;

  // False after telling why.
  bool Read(const EdidSlot& slot, EdidBlock& block);
  // Sends the block; a terminal on standard error shows the progress. False after
  // telling why.
  bool Write(const EdidSlot& slot, const EdidBlock& block);
  // Write, then read back and compare unless `verify` is false.
  bool WriteVerified(const EdidSlot& slot, const EdidBlock& block, bool verify);

  // The serial of the device the link opens: the first in the application mode.
  std::optional<std::string> Serial();

 private:
  // Tells why a transfer failed, with the first box the link showed.
  void TellFailure(std::string_view what);

  std::string command_;
  std::unique_ptr<UsbLibrary> usb_;
  SystemClock clock_;
  RecordingAlerts alerts_;
  std::ostream noDebugLines_{nullptr};
  DeviceLink link_;
};

}  // namespace nerova
