// The EDID decoder on any bytes of any length, and both renderings of what it finds:
// the text report and the JSON, which must serialise whatever the EDID's strings hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "edid/edid_decode.h"
#include "edid/edid_decode_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nerova;
  const DecodedEdid edid = DecodeEdid(std::span<const std::uint8_t>(data, size));
  // Every complete block, up to 256, is summarised.
  if (edid.size != size || edid.blocks.size() != std::min<std::size_t>(size / 128, 256)) {
    std::abort();
  }
  if (edid.base.has_value() != (size >= 128)) std::abort();

  EdidDecodeReport(edid);
  EdidDecodeJson(edid).dump(2);
  AllDetailedTimings(edid);
  PreferredTiming(edid);
  return 0;
}
