// Video Data Block: one short video descriptor per byte.
#include <string>

#include "edid/decode/cta_data_blocks.h"
#include "edid/decode/video_modes.h"

namespace nerova {

CtaVideoBlock DecodeCtaVideoBlock(Payload payload, BlockWarnings& warnings) {
  CtaVideoBlock block;
  for (const std::uint8_t svd : payload) {
    // 129-192 are VICs 1-64 marked native; 0, 128 and 255 are reserved.
    const bool native = svd >= 129 && svd <= 192;
    const int vic = native ? svd & 0x7F : svd;
    if (svd == 0 || svd == 128 || svd == 255) {
      warnings.Add("Video Data Block: reserved short video descriptor " + std::to_string(svd) +
                   ".");
      continue;
    }
    if (!FindVic(vic)) warnings.Add("Video Data Block: unknown VIC " + std::to_string(vic) + ".");
    block.codes.push_back({vic, native});
  }
  return block;
}

}  // namespace nerova
