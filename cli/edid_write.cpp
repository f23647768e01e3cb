/*
 * Writes a file to a slot that can be written, after checking or fixing its checksums.
 * ReadOnlyReason is also used by the restore job to skip slots.
 */
#include <iostream>

#include "cli/edid_checksums.h"
#include "cli/edid_device.h"
#include "cli/edid_files.h"
#include "cli/edid_jobs.h"

namespace nerova {

std::optional<std::string> ReadOnlyReason(const EdidSlot& slot) {
  if (EdidWritable(slot.address)) return std::nullopt;
  return std::string(slot.name) + " is read only: only custom6, custom7 and custom8 can be written";
}

int WriteEdidJob(const EdidSlot& slot, const std::string& file, const EdidWriteChoices& choices) {
  constexpr std::string_view Command = "nerova edid write";
  if (const auto reason = ReadOnlyReason(slot)) {
    std::cerr << Command << ": " << *reason << std::endl;
    return ExitUsage;
  }
  std::optional<EdidBlock> block = LoadSlotFile(file, Command);
  if (!block) return ExitUsage;
  // --fix-checksums takes precedence over --force: whenever fixChecksums is set, the checksums are
  // recomputed.
  if (choices.fixChecksums) {
    FixChecksums(*block);
  } else if (!choices.force) {
    // Only the first wrong checksum is reported, and then nothing is written.
    for (const BlockChecksum& checksum : BlockChecksums(*block)) {
      if (checksum.Correct()) continue;
      // The unary plus prints each byte as a number rather than a character, and std::dec restores
      // decimal output on cerr afterwards.
      std::cerr << Command << ": " << file << ": block " << checksum.block << " has checksum 0x"
                << std::hex << std::uppercase << +checksum.stored << ", not 0x" << +checksum.correct
                << std::dec << "; nothing written (--fix-checksums corrects it, --force writes "
                << "it as it is)" << std::endl;
      return ExitUsage;
    }
  }
  // choices.verify is passed to the device and also chooses the message printed below.
  if (!EdidDevice(Command).WriteVerified(slot, *block, choices.verify)) return ExitFailure;
  std::cerr << Command << ": " << slot.name
            << (choices.verify ? " written and verified" : " written") << std::endl;
  return ExitSuccess;
}

}  // namespace nerova
