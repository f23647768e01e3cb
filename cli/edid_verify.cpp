/*
 * Loads a slot file, reads the same slot from the device and compares the two with
 * DescribeDifferences, where an empty description means they match. A bad file is a usage error; a
 * read failure or any difference is a failure.
 */
#include <iostream>

#include "cli/edid_compare.h"
#include "cli/edid_device.h"
#include "cli/edid_files.h"
#include "cli/edid_jobs.h"

namespace nerova {

int VerifyEdidJob(const EdidSlot& slot, const std::string& file) {
  constexpr std::string_view Command = "nerova edid verify";
  const std::optional<EdidBlock> expected = LoadSlotFile(file, Command);
  if (!expected) return ExitUsage;
  EdidBlock found{};
  if (!EdidDevice(Command).Read(slot, found)) return ExitFailure;
  const std::string differences = DescribeDifferences(*expected, found);
  if (!differences.empty()) {
    std::cerr << Command << ": " << slot.name << ' ' << differences << std::endl;
    return ExitFailure;
  }
  std::cerr << Command << ": " << slot.name << " holds " << file << std::endl;
  return ExitSuccess;
}

}  // namespace nerova
