// edid_probe: the EDID engine against the first accessory the default USB library
// finds. Reads the custom slot 0xB4, writes it back with one byte changed and its
// checksum corrected, reads it again, compares, and restores the original.
// Exit status 0 when every step matched; each step is told on standard output.
#include <iostream>
#include <sstream>

#include "devlink/device_link.h"
#include "devlink/link_profile.h"
#include "edid/edid_block.h"
#include "edid/edid_checksum.h"
#include "edid/edid_transfer.h"
#include "platform/clock.h"
#include "platform/recording_alerts.h"
#include "platform/usb_lock.h"
#include "usb/default_usb_library.h"

namespace {

constexpr std::uint8_t Slot = 0xB4;

}  // namespace

int main() {
  using namespace nerova;
  const auto usb = MakeDefaultUsbLibrary();
  SystemClock clock;
  RecordingAlerts alerts;
  std::ostringstream debug;
  SerialTagNumber = 2011;
  DeviceLink link(LinkContext{*usb, clock, alerts, debug, EdidUtilityProfile});
  const EdidProgress progress = [](int, int) {};
  InitializeUsbLock();

  auto read = [&](EdidBlock& block) {
    return ReadEdid(link, Slot, block, progress) == EdidTransferOutcome::Complete;
  };
  auto write = [&](const EdidBlock& block) {
    return WriteEdid(link, Slot, block, progress) == EdidTransferOutcome::Complete;
  };

  EdidBlock original{};
  EdidBlock changed{};
  EdidBlock back{};
  bool ok = read(original);
  std::cout << "read: " << (ok ? "complete" : "failed") << '\n';
  if (ok) {
    changed = original;
    changed[0x10] = static_cast<std::uint8_t>(changed[0x10] + 1);
    changed[FirstChecksumByte] = EdidBlockChecksum(changed.data());
    const bool written = write(changed);
    const bool readBack = read(back);
    ok = written && readBack && back == changed;
    std::cout << "write and read back: " << (ok ? "same" : "different or failed") << " (write "
              << (written ? "complete" : "failed") << ", read " << (readBack ? "complete" : "failed")
              << ")\n";
    for (std::size_t i = 0; i < back.size(); ++i) {
      if (back[i] != changed[i]) {
        std::cout << "first difference at byte " << i << ": " << int(back[i]) << " instead of "
                  << int(changed[i]) << '\n';
        break;
      }
    }
    const bool restored = write(original) && read(back) && back == original;
    std::cout << "restore: " << (restored ? "same" : "different or failed") << '\n';
    ok = ok && restored;
  }
  for (const std::string& text : alerts.Texts()) std::cout << "warning: " << text << '\n';
  DeleteUsbLock();
  return ok ? 0 : 1;
}
