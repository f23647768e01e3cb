// The CTA-861 extension block: byte 1 revision, byte 2 offset of the first detailed timing,
// byte 3 flags, then the data blocks and the detailed timings.
#include "edid/decode/cta_extension.h"

#include <cstdio>
#include <string>

#include "edid/decode/cta_data_blocks.h"
#include "edid/decode/detailed_timing.h"

namespace nerova {
namespace {

// Detailed timings must end before this byte, and the timing offset may not point past it.
constexpr std::size_t ChecksumByte = EdidBlockBytes - 1;

// Most significant byte first, e.g. 0x000C03 gives "00-0C-03"; nine bytes hold the eight
// characters and the terminator.
std::string OuiText(std::uint32_t oui) {
  char text[9];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X", oui >> 16 & 0xFF, oui >> 8 & 0xFF, oui & 0xFF);
  return text;
}

CtaDataBlock DecodeVendorBlock(Payload p, BlockWarnings& warnings) {
  if (p.size() < 3) {
    warnings.Add("Vendor-Specific Data Block: shorter than its OUI.");
    // Kept as a generic tag 3 entry with extended tag -1, so the short block still appears in the
    // list.
    return CtaOtherBlock{3, -1, static_cast<int>(p.size()), CtaDataBlockName(3)};
  }
  // Payload bytes 0-2 are little-endian: bytes 03 0C 00 give 0x000C03.
  const std::uint32_t oui = p[0] | p[1] << 8 | p[2] << 16;
  if (oui == HdmiOui) return DecodeHdmiVendorBlock(p, warnings);
  if (oui == HdmiForumOui) return DecodeHdmiForumBlock(p, warnings);
  return CtaOtherBlock{3, -1, static_cast<int>(p.size()),
                       CtaDataBlockName(3) + ", OUI " + OuiText(oui)};
}

CtaDataBlock DecodeExtendedBlock(Payload p, BlockWarnings& warnings) {
  if (p.empty()) {
    warnings.Add("Data block with tag 7 has no extended tag.");
    return CtaOtherBlock{7, -1, 0, "Extended Data Block without its tag"};
  }
  const int extended_tag = p[0];
  // The decoders below receive only the bytes after the extended tag.
  const Payload rest = p.subspan(1);
  if (extended_tag == 5) return DecodeCtaColorimetryBlock(rest, warnings);
  if (extended_tag == 6) return DecodeHdrStaticMetadataBlock(rest, warnings);
  // Vendor-specific video (1) and audio (17) blocks begin with their OUI.
  std::string name = CtaExtendedBlockName(extended_tag);
  // The OUI is appended only when three bytes follow the extended tag.
  if ((extended_tag == 1 || extended_tag == 17) && rest.size() >= 3)
    name += ", OUI " + OuiText(rest[0] | rest[1] << 8 | rest[2] << 16);
  return CtaOtherBlock{7, extended_tag, static_cast<int>(rest.size()), name};
}

CtaDataBlock DecodeDataBlock(int tag, Payload p, BlockWarnings& warnings) {
  switch (tag) {
    case 1: return DecodeCtaAudioBlock(p, warnings);
    case 2: return DecodeCtaVideoBlock(p, warnings);
    case 3: return DecodeVendorBlock(p, warnings);
    case 4: return DecodeCtaSpeakerBlock(p, warnings);
    case 7: return DecodeExtendedBlock(p, warnings);
    default: return CtaOtherBlock{tag, -1, static_cast<int>(p.size()), CtaDataBlockName(tag)};
  }
}

}  // namespace

CtaExtension DecodeCtaExtension(BlockBytes b, BlockWarnings& warnings) {
  CtaExtension cta;
  cta.block = warnings.block();
  cta.revision = b[1];
  // Revision 1 leaves all byte 3 flags at their defaults.
  if (cta.revision >= 2) {
    cta.underscan = (b[3] & 0x80) != 0;
    cta.basic_audio = (b[3] & 0x40) != 0;
    cta.ycbcr444 = (b[3] & 0x20) != 0;
    cta.ycbcr422 = (b[3] & 0x10) != 0;
    cta.native_dtds = b[3] & 0x0F;
  }
  // Offset 0: neither data blocks nor detailed timings.
  std::size_t dtd_offset = b[2];
  // Offsets 1-3 overlap the header bytes and offsets above 127 pass the checksum; either is warned
  // about and treated as 0.
  if (dtd_offset != 0 && (dtd_offset < 4 || dtd_offset > ChecksumByte)) {
    warnings.Add("Detailed timing offset " + std::to_string(dtd_offset) + " is not 4-127.");
    dtd_offset = 0;
  }
  // Data blocks are read only from revision 3; earlier revisions go straight to the detailed
  // timings.
  if (cta.revision >= 3) {
    std::size_t at = 4;
    while (at < dtd_offset) {
      // Header byte: tag in bits 7-5, payload length in bits 4-0, e.g. 0x47 gives tag 2 with 7
      // bytes.
      const int tag = b[at] >> 5;
      const std::size_t length = b[at] & 0x1F;
      // A block crossing the offset ends the scan; the blocks already decoded are kept.
      if (at + 1 + length > dtd_offset) {
        warnings.Add("Data block at byte " + std::to_string(at) +
                     " runs past the detailed timing offset.");
        break;
      }
      cta.data_blocks.push_back(DecodeDataBlock(tag, b.subspan(at + 1, length), warnings));
      at += 1 + length;
    }
  }
  // Timings are read while a whole descriptor fits before the checksum byte; the first one whose
  // first two bytes are both zero ends the list.
  for (std::size_t at = dtd_offset; dtd_offset != 0 && at + DescriptorSize <= ChecksumByte;
       at += DescriptorSize) {
    const DescriptorBytes dtd(b.data() + at, DescriptorSize);
    if (!IsDetailedTiming(dtd)) break;
    cta.detailed_timings.push_back(DecodeDetailedTiming(dtd, warnings));
  }
  return cta;
}

}  // namespace nerova
