/*
 * Loads an EDID file, recomputes its checksums in place and saves it to `output` in the raw form;
 * a bad input file is a usage error and a failed save is a failure.
 */
#include <iostream>

#include "cli/edid_checksums.h"
#include "cli/edid_files.h"
#include "cli/edid_jobs.h"

namespace nerova {

int FixEdidJob(const std::string& file, const std::string& output) {
  constexpr std::string_view Command = "nerova edid fix";
  auto edid = LoadEdidFile(file, Command);
  if (!edid) return ExitUsage;
  FixChecksums(*edid);
  std::string reason;
  if (!SaveFile(output, AsText(*edid), reason)) {
    std::cerr << Command << ": " << reason << std::endl;
    return ExitFailure;
  }
  return ExitSuccess;
}

}  // namespace nerova
