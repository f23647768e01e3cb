// Data blocks with an extended tag (tag 7): Colorimetry and HDR Static Metadata are decoded,
// the others named.
#include <array>
#include <cmath>
#include <string>

#include "edid/decode/cta_data_blocks.h"

namespace nerova {
namespace {

// Colorimetry bits: payload byte 0 bit 0 first, then byte 1 bit 7 (DCI-P3).
constexpr std::array<const char*, 8> ColorimetryNames{
    "xvYCC601", "xvYCC709", "sYCC601", "opYCC601", "opRGB", "BT2020cYCC", "BT2020YCC", "BT2020RGB"};

// Bit n of payload byte 0 selects entry n; bits 6 and 7 have no entry and are not read.
constexpr std::array<const char*, 6> EotfNames{"Traditional gamma - SDR luminance range",
                                               "Traditional gamma - HDR luminance range",
                                               "SMPTE ST2084",
                                               "Hybrid Log-Gamma",
                                               "Reserved (4)",
                                               "Reserved (5)"};

// Luminance code values: 50 * 2^(cv/32) cd/m².
double Luminance(std::uint8_t code) { return 50.0 * std::pow(2.0, code / 32.0); }

}  // namespace

CtaColorimetryBlock DecodeCtaColorimetryBlock(Payload p, BlockWarnings& warnings) {
  CtaColorimetryBlock block;
  // The warning's 4 counts the header and extended tag bytes before the payload; a one-byte
  // payload still has byte 0 decoded.
  if (p.size() < 2) {
    warnings.Add("Colorimetry Data Block: shorter than 4 bytes.");
    // Only an empty payload returns early; each later read of byte 1 checks the size first.
    if (p.empty()) return block;
  }
  for (std::size_t bit = 0; bit < ColorimetryNames.size(); ++bit)
    if (p[0] & (1 << bit)) block.standards.push_back(ColorimetryNames[bit]);
  // DCI-P3 comes from bit 7 of byte 1 and is listed after the byte 0 standards.
  if (p.size() >= 2 && (p[1] & 0x80)) block.standards.push_back("DCI-P3");
  return block;
}

HdrStaticMetadataBlock DecodeHdrStaticMetadataBlock(Payload p, BlockWarnings& warnings) {
  HdrStaticMetadataBlock block;
  if (p.size() < 2) {
    warnings.Add("HDR Static Metadata Data Block: shorter than 4 bytes.");
    if (p.empty()) return block;
  }
  for (std::size_t bit = 0; bit < EotfNames.size(); ++bit)
    if (p[0] & (1 << bit)) block.eotfs.push_back(EotfNames[bit]);
  // False when byte 1 is absent, as for a one-byte payload.
  block.static_metadata_type1 = p.size() >= 2 && (p[1] & 0x01) != 0;
  // Code 0 leaves the value unset; code 96, for example, gives 50 * 2^3 = 400 cd/m².
  if (p.size() >= 3 && p[2] != 0) block.max_luminance = Luminance(p[2]);
  // The minimum below needs the maximum set above: maximum 400 with code 255 gives 400 * 1 / 100 =
  // 4 cd/m², and an unset maximum leaves the minimum unset.
  if (p.size() >= 4 && p[3] != 0) block.max_frame_average_luminance = Luminance(p[3]);
  // Minimum: the maximum times (cv/255)^2 / 100.
  if (p.size() >= 5 && block.max_luminance)
    block.min_luminance = *block.max_luminance * std::pow(p[4] / 255.0, 2) / 100.0;
  return block;
}

// Names tags 1-5; any other value gets the generic text with its number, so every tag yields a
// string.
std::string CtaDataBlockName(int tag) {
  switch (tag) {
    case 1: return "Audio Data Block";
    case 2: return "Video Data Block";
    case 3: return "Vendor-Specific Data Block";
    case 4: return "Speaker Allocation Data Block";
    case 5: return "VESA Display Transfer Characteristics Data Block";
    default: return "Unknown CTA-861 Data Block (tag " + std::to_string(tag) + ")";
  }
}

// Unlisted extended tags, such as 4 or 16, get the generic name with their number.
std::string CtaExtendedBlockName(int extended_tag) {
  switch (extended_tag) {
    case 0: return "Video Capability Data Block";
    case 1: return "Vendor-Specific Video Data Block";
    case 2: return "VESA Video Display Device Data Block";
    case 3: return "VESA Video Timing Block Extension";
    case 5: return "Colorimetry Data Block";
    case 6: return "HDR Static Metadata Data Block";
    case 7: return "HDR Dynamic Metadata Data Block";
    case 13: return "Video Format Preference Data Block";
    case 14: return "YCbCr 4:2:0 Video Data Block";
    case 15: return "YCbCr 4:2:0 Capability Map Data Block";
    case 17: return "Vendor-Specific Audio Data Block";
    case 18: return "HDMI Audio Data Block";
    case 19: return "Room Configuration Data Block";
    case 20: return "Speaker Location Data Block";
    case 32: return "InfoFrame Data Block";
    case 120: return "HDMI Forum EDID Extension Override Data Block";
    case 121: return "HDMI Forum Sink Capability Data Block";
    default:
      return "Unknown CTA-861 Extended Data Block (tag " + std::to_string(extended_tag) + ")";
  }
}

}  // namespace nerova
