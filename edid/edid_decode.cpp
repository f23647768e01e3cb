// Splits an EDID into its 128-byte blocks, checks each checksum and hands each block to the
// decoder of its kind.
#include "edid/edid_decode.h"

#include <cstdio>
#include <string>

#include "edid/decode/base_block.h"
#include "edid/decode/cta_extension.h"
#include "edid/edid_checksum.h"

namespace nerova {
namespace {

// Block 0 and at most 255 extensions.
constexpr std::size_t MaxBlocks = 256;

// Block 0 is always named the base block whatever its byte 0 holds; extensions are named by their
// tag, and 0xA7, 0xAF and 0xBF share one name.
std::string BlockName(int index, std::uint8_t tag) {
  if (index == 0) return "Base EDID";
  switch (tag) {
    case 0x02: return "CTA-861 Extension Block";
    case 0x10: return "Video Timing Extension Block";
    case 0x20: return "EDID 2.0 Extension Block";
    case 0x40: return "Display Information Extension Block";
    case 0x50: return "Localized String Extension Block";
    case 0x60: return "Microdisplay Interface Extension Block";
    case 0x70: return "DisplayID Extension Block";
    case 0xA7:
    case 0xAF:
    case 0xBF: return "Display Transfer Characteristics Data Block";
    case 0xF0: return "Block Map Extension Block";
    case 0xFF: return "Manufacturer-Specific Extension Block";
    default: return "Unknown Extension Block";
  }
}

// Five chars hold "0x", two hex digits and the terminator; %02x always gives two digits for a
// byte.
std::string Hex(std::uint8_t byte) {
  char text[5];
  std::snprintf(text, sizeof text, "0x%02x", byte);
  return text;
}

}  // namespace

DecodedEdid DecodeEdid(std::span<const std::uint8_t> bytes) {
  DecodedEdid edid;
  edid.size = bytes.size();
  // Only whole blocks count; for example 300 bytes give 2 blocks, and the last 44 bytes are
  // ignored with a warning.
  std::size_t count = bytes.size() / EdidBlockBytes;
  if (count == 0) {
    edid.warnings.push_back({-1, "The EDID has " + std::to_string(bytes.size()) +
                                     " bytes, less than one block of 128."});
    return edid;
  }
  // Past 256 blocks only the cap warning is given, even when a partial block also trails.
  if (count > MaxBlocks) {
    edid.warnings.push_back({-1, "More than 256 blocks; the rest are ignored."});
    count = MaxBlocks;
  } else if (bytes.size() % EdidBlockBytes != 0) {
    edid.warnings.push_back({-1, "The last " + std::to_string(bytes.size() % EdidBlockBytes) +
                                     " bytes do not make a whole block and are ignored."});
  }
  for (std::size_t i = 0; i < count; ++i) {
    const BlockBytes block(bytes.data() + i * EdidBlockBytes, EdidBlockBytes);
    const int index = static_cast<int>(i);
    BlockWarnings warnings(edid.warnings, index);
    // The tag is recorded as 0 for block 0; the stored checksum is the block's last byte, and the
    // expected value is computed over its first 127 bytes.
    EdidBlockSummary summary{index, i == 0 ? std::uint8_t{0} : block[0], BlockName(index, block[0]),
                             block[EdidBlockBytes - 1], EdidBlockChecksum(block.data())};
    if (!summary.checksum_ok())
      warnings.Add("Checksum " + Hex(summary.checksum) + " should be " +
                   Hex(summary.expected_checksum) + ".");
    if (i == 0) {
      edid.base = DecodeBaseBlock(block, warnings);
    } else if (summary.tag == 0x02) {
      edid.cta.push_back(DecodeCtaExtension(block, warnings));
    }
    edid.blocks.push_back(std::move(summary));
  }
  // Here count is at least 1, so the loop has set base for block 0 before this dereference. For
  // example, 3 blocks with an announced 1 gives a warning on block 0.
  const int extensions = static_cast<int>(count) - 1;
  if (edid.base->extension_count != extensions)
    edid.warnings.push_back(
        {0, "The base block announces " + std::to_string(edid.base->extension_count) +
                " extension blocks; " + std::to_string(extensions) + " follow."});
  return edid;
}

std::vector<DetailedTiming> AllDetailedTimings(const DecodedEdid& edid) {
  std::vector<DetailedTiming> timings;
  // Base descriptors come first, then each CTA extension's timings in block order.
  if (edid.base)
    for (const DisplayDescriptor& d : edid.base->descriptors)
      if (d.timing) timings.push_back(*d.timing);
  for (const CtaExtension& cta : edid.cta)
    timings.insert(timings.end(), cta.detailed_timings.begin(), cta.detailed_timings.end());
  return timings;
}

std::optional<DetailedTiming> PreferredTiming(const DecodedEdid& edid) {
  // Only the first descriptor is looked at; if it is a display descriptor, its empty timing is
  // returned even when later descriptors are timings.
  if (!edid.base || edid.base->descriptors.empty()) return std::nullopt;
  return edid.base->descriptors.front().timing;
}

}  // namespace nerova
