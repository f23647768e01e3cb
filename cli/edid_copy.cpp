/*
 * Copies one slot to another. A read-only target is refused as a usage error before the device is
 * opened; otherwise the source is read and written to the target with verification.
 */
#include <iostream>

#include "cli/edid_device.h"
#include "cli/edid_files.h"
#include "cli/edid_jobs.h"

namespace nerova {

int CopyEdidJob(const EdidSlot& from, const EdidSlot& to) {
  constexpr std::string_view Command = "nerova edid copy";
  if (const auto reason = ReadOnlyReason(to)) {
    std::cerr << Command << ": " << *reason << std::endl;
    return ExitUsage;
  }
  EdidDevice device(Command);
  EdidBlock block{};
  if (!device.Read(from, block) || !device.WriteVerified(to, block, true)) return ExitFailure;
  std::cerr << Command << ": " << from.name << " copied to " << to.name << " and verified"
            << std::endl;
  return ExitSuccess;
}

}  // namespace nerova
