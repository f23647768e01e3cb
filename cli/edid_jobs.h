#pragma once

#include <optional>
#include <string>

#include "cli/edid_slot.h"

namespace nerova {

// The jobs of `nerova edid`, each in a file of its own; cli/edid_command.cpp reads
// their command lines. Each returns the exit status (cli/edid_files.h).

enum class EdidFileFormat { Hex, Raw };

// Reads the slot into `output` (raw unless `format` says hex), or onto the standard
// output (hex unless `format` says raw) when `output` is empty.
int ReadEdidJob(const EdidSlot& slot, const std::string& output,
                std::optional<EdidFileFormat> format);

struct EdidWriteChoices {
  bool verify = true;
  bool fixChecksums = false;
  bool force = false;  // writes wrong checksums as they are
};
int WriteEdidJob(const EdidSlot& slot, const std::string& file, const EdidWriteChoices& choices);

int VerifyEdidJob(const EdidSlot& slot, const std::string& file);
int CopyEdidJob(const EdidSlot& from, const EdidSlot& to);
// A backup folder holds <slot>.bin (the raw 256 bytes) for every slot and a
// manifest: the time, the device's serial and each slot's address, file and SHA-256.
inline constexpr char EdidManifestName[] = "manifest.json";
inline std::string BackupFileName(const EdidSlot& slot) { return std::string(slot.name) + ".bin"; }

int BackupEdidJob(const std::string& directory);
int RestoreEdidJob(const std::string& directory);
int CheckEdidJob(const std::string& file);
int FixEdidJob(const std::string& file, const std::string& output);
// Decodes the file, or the slot when one is given, as a report or as JSON.
int DecodeEdidJob(const std::string& file, const std::optional<EdidSlot>& slot, bool json);

// The slot's name and why it cannot be written, when it cannot; nothing otherwise.
std::optional<std::string> ReadOnlyReason(const EdidSlot& slot);

}  // namespace nerova
