/*
 * Describes the byte differences between two slot blocks. It names at most the first eight
 * differing offsets and counts the rest.
 */
#include "cli/edid_compare.h"

#include <cstdio>

namespace nerova {
namespace {

constexpr std::size_t NamedOffsets = 8;

}  // namespace

std::string DescribeDifferences(const EdidBlock& expected, const EdidBlock& found) {
  std::string description;
  std::size_t differing = 0;
  for (std::size_t offset = 0; offset < expected.size(); ++offset) {
    if (expected[offset] == found[offset]) continue;
    // Counting goes on past eight so the total is right: 11 differences name 8 offsets and add "
    // and 3 more offsets".
    if (++differing > NamedOffsets) continue;
    char text[48];
    // The first entry starts with "differs at " and later ones with a comma.
    std::snprintf(text, sizeof text, "%s0x%02zX (0x%02X expected, 0x%02X found)",
                  description.empty() ? "differs at " : ", ", offset, expected[offset],
                  found[offset]);
    description += text;
  }
  if (differing > NamedOffsets) {
    description += " and " + std::to_string(differing - NamedOffsets) + " more offsets";
  }
  return description;
}

}  // namespace nerova
