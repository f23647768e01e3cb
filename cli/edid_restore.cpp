/*
 * Restores a backup folder onto the accessory in two phases. LoadBackup first checks the manifest
 * and every listed slot's file against its SHA-256, so nothing is written unless the whole backup
 * checks out. RestoreEdidJob then writes each loaded slot with verification, in manifest order. A
 * slot that cannot be written is reported and skipped rather than treated as an error.
 */
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <vector>

#include "cli/edid_device.h"
#include "cli/edid_files.h"
#include "cli/edid_jobs.h"
#include "cli/sha256.h"

namespace nerova {
namespace {

constexpr std::string_view Command = "nerova edid restore";

struct SavedEdid {
  EdidSlot slot;
  EdidBlock block;
};

// The custom slots the backup in `directory` holds, each checked against the
// manifest; nothing after telling what is wrong. The files are always <slot>.bin in
// `directory`, whatever the manifest names.
std::optional<std::vector<SavedEdid>> LoadBackup(const std::string& directory) {
  const std::string manifestPath = directory + "/" + EdidManifestName;
  std::ifstream file(manifestPath);
  // With no callback and exceptions turned off, malformed or missing input gives a discarded value
  // instead of throwing; the next line checks for it.
  const nlohmann::json manifest = nlohmann::json::parse(file, nullptr, false);
  if (!file.is_open() || manifest.is_discarded() || !manifest.contains("slots") ||
      !manifest["slots"].is_array()) {
    std::cerr << Command << ": " << manifestPath << ": not a backup manifest" << std::endl;
    return std::nullopt;
  }
  std::vector<SavedEdid> saved;
  for (const nlohmann::json& entry : manifest["slots"]) {
    const bool wellFormed = entry.is_object() && entry.contains("slot") &&
                            entry["slot"].is_string() && entry.contains("sha256") &&
                            entry["sha256"].is_string();
    const std::optional<EdidSlot> slot =
        wellFormed ? FindEdidSlot(entry["slot"].get<std::string>()) : std::nullopt;
    if (!slot) {
      std::cerr << Command << ": " << manifestPath << ": not a slot entry: " << entry.dump()
                << std::endl;
      return std::nullopt;
    }
    // A slot that cannot be written gets a note and is left out, and the rest of the backup still
    // restores.
    if (const auto reason = ReadOnlyReason(*slot)) {
      std::cerr << Command << ": " << *reason << "; not restored" << std::endl;
      continue;
    }
    const std::string path = directory + "/" + BackupFileName(*slot);
    const std::optional<EdidBlock> block = LoadSlotFile(path, Command);
    if (!block) return std::nullopt;
    // Sha256Hex yields lower-case hex, so a digest stored in upper case never matches.
    if (Sha256Hex(*block) != entry["sha256"].get<std::string>()) {
      std::cerr << Command << ": " << path << " does not match its SHA-256 in the manifest"
                << std::endl;
      return std::nullopt;
    }
    saved.push_back({*slot, *block});
  }
  return saved;
}

}  // namespace

int RestoreEdidJob(const std::string& directory) {
  const std::optional<std::vector<SavedEdid>> saved = LoadBackup(directory);
  if (!saved) return ExitUsage;
  EdidDevice device(Command);
  for (const SavedEdid& edid : *saved) {
    // The first failed write or verify ends the job, and slots already written stay written.
    if (!device.WriteVerified(edid.slot, edid.block, true)) return ExitFailure;
    std::cerr << Command << ": " << edid.slot.name << " restored and verified" << std::endl;
  }
  return ExitSuccess;
}

}  // namespace nerova
