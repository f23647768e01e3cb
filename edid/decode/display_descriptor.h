#pragma once

#include "edid/decode/detailed_timing.h"

namespace nerova {

// Decodes one of the four descriptors of the base block: a detailed timing or a display
// descriptor (name, serial, text, range limits, ...). `version_1_4` tells the range limit
// offsets apart from reserved bits.
DisplayDescriptor DecodeDisplayDescriptor(DescriptorBytes bytes, bool version_1_4,
                                          BlockWarnings& warnings);

// The name of a display descriptor tag ("Display Product Name").
std::string DisplayDescriptorName(std::uint8_t tag);

}  // namespace nerova
