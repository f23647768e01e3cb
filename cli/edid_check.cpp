/*
 * Loads an EDID file in any accepted form and prints one line per whole block, with its stored
 * checksum and, when that is wrong, the correct one. It exits 2 when the file cannot be loaded and
 * 1 when any block is wrong.
 */
#include <cstdio>
#include <iostream>

#include "cli/edid_checksums.h"
#include "cli/edid_files.h"
#include "cli/edid_jobs.h"

namespace nerova {

int CheckEdidJob(const std::string& file) {
  const auto edid = LoadEdidFile(file, "nerova edid check");
  if (!edid) return ExitUsage;
  bool allCorrect = true;
  for (const BlockChecksum& checksum : BlockChecksums(*edid)) {
    char line[64];
    if (checksum.Correct()) {
      std::snprintf(line, sizeof line, "block %zu: checksum 0x%02X correct\n", checksum.block,
                    checksum.stored);
    } else {
      std::snprintf(line, sizeof line, "block %zu: checksum 0x%02X wrong, should be 0x%02X\n",
                    checksum.block, checksum.stored, checksum.correct);
    }
    std::cout << line;
    // Every block is reported, even after a wrong one.
    allCorrect &= checksum.Correct();
  }
  return allCorrect ? ExitSuccess : ExitFailure;
}

}  // namespace nerova
