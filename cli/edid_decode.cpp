#include "edid/edid_decode.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/edid_device.h"
#include "cli/edid_files.h"
#include "cli/edid_jobs.h"
#include "edid/edid_decode_json.h"

namespace nerova {
namespace {

// Byte 126 of the base block counts the extension blocks that follow it.
constexpr std::size_t ExtensionCountByte = 126;

}  // namespace

int DecodeEdidJob(const std::string& file, const std::optional<EdidSlot>& slot, bool json) {
  constexpr std::string_view Command = "nerova edid decode";
  std::vector<std::uint8_t> edid;
  if (slot) {
    EdidBlock block{};
    if (!EdidDevice(Command).Read(*slot, block)) return ExitFailure;
    // A slot always holds 256 bytes; an EDID without extension uses the first half.
    const std::size_t used = block[ExtensionCountByte] == 0 ? EdidHalfSize : EdidBlockSize;
    edid.assign(block.begin(), block.begin() + used);
  } else {
    auto loaded = LoadEdidFile(file, Command);
    if (!loaded) return ExitUsage;
    edid = std::move(*loaded);
  }
  const DecodedEdid decoded = DecodeEdid(edid);
  if (json) {
    std::cout << EdidDecodeJson(decoded).dump(2, ' ', false,
                                              nlohmann::ordered_json::error_handler_t::replace)
              << '\n';
  } else {
    std::cout << EdidDecodeReport(decoded);
  }
  std::cout << std::flush;
  return ExitSuccess;
}

}  // namespace nerova
