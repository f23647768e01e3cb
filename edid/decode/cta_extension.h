#pragma once

#include "edid/decode/base_block.h"

namespace nerova {

// Decodes a CTA-861 extension block (tag 0x02): the flags of byte 3, the data block
// collection from byte 4 up to the detailed timings, and the detailed timings.
CtaExtension DecodeCtaExtension(BlockBytes bytes, BlockWarnings& warnings);

}  // namespace nerova
