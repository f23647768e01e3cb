#pragma once

#include <string>

#include "edid/edid_block.h"

namespace nerova {

// "" when the two are equal; else the first offsets where they differ, in hex, with
// both values, and how many more offsets differ.
std::string DescribeDifferences(const EdidBlock& expected, const EdidBlock& found);

}  // namespace nerova
