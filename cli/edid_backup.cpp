/*
 * Backs up every EDID slot into a folder. All slots are read first, then the device is released,
 * and only then is each block saved as its own file. A manifest written last records the time, the
 * device serial and each slot's name, address, file name and SHA-256. Any failure stops at once
 * with exit status 1.
 */
#include <ctime>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/edid_device.h"
#include "cli/edid_files.h"
#include "cli/edid_jobs.h"
#include "cli/sha256.h"

namespace nerova {
namespace {

// Now in ISO 8601, UTC, to the second.
std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  // The format gives 20 characters, well within the 32-byte buffer.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string HexAddress(std::uint8_t address) {
  char text[8];
  // Two uppercase hex digits, for example 0xB4 for address 180.
  std::snprintf(text, sizeof text, "0x%02X", address);
  return text;
}

}  // namespace

int BackupEdidJob(const std::string& directory) {
  constexpr std::string_view Command = "nerova edid backup";
  std::array<EdidBlock, EdidSlots.size()> blocks{};
  std::optional<std::string> serial;
  {
    // The inner scope destroys the device, deleting the USB lock, before any file is written; a
    // failed read returns before the folder is touched.
    EdidDevice device(Command);
    for (std::size_t i = 0; i < EdidSlots.size(); ++i) {
      if (!device.Read(EdidSlots[i], blocks[i])) return ExitFailure;
    }
    // Asked after the reads; when no application-mode device is listed, the manifest records null.
    serial = device.Serial();
  }

  std::error_code error;
  // An existing folder is not an error for create_directories.
  std::filesystem::create_directories(directory, error);
  if (error) {
    std::cerr << Command << ": " << directory << ": " << error.message() << std::endl;
    return ExitFailure;
  }
  nlohmann::ordered_json slots = nlohmann::ordered_json::array();
  std::string reason;
  for (std::size_t i = 0; i < EdidSlots.size(); ++i) {
    const std::string file = BackupFileName(EdidSlots[i]);
    // Files are saved one at a time, so a failure leaves the earlier files in place and writes no
    // manifest.
    if (!SaveFile(directory + "/" + file, AsText(blocks[i]), reason)) {
      std::cerr << Command << ": " << reason << std::endl;
      return ExitFailure;
    }
    slots.push_back({{"slot", EdidSlots[i].name},
                     {"address", HexAddress(EdidSlots[i].address)},
                     {"file", file},
                     {"sha256", Sha256Hex(blocks[i])}});
  }
  const nlohmann::ordered_json manifest = {
      {"time", UtcNow()},
      {"device", {{"serial", serial ? nlohmann::ordered_json(*serial) : nullptr}}},
      {"slots", slots}};
  const std::string text =
      manifest.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
  if (!SaveFile(directory + "/" + EdidManifestName, text, reason)) {
    std::cerr << Command << ": " << reason << std::endl;
    return ExitFailure;
  }
  std::cerr << Command << ": " << EdidSlots.size() << " EDIDs saved in " << directory << std::endl;
  return ExitSuccess;
}

}  // namespace nerova
