#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "edid/decode/block_warnings.h"

namespace nerova {

// Decoders of the CTA-861 data blocks. Each gets the payload: the bytes after the header
// byte (and after the extended tag byte for tag 7).
using Payload = std::span<const std::uint8_t>;

CtaVideoBlock DecodeCtaVideoBlock(Payload payload, BlockWarnings& warnings);
CtaAudioBlock DecodeCtaAudioBlock(Payload payload, BlockWarnings& warnings);
CtaSpeakerBlock DecodeCtaSpeakerBlock(Payload payload, BlockWarnings& warnings);

// Vendor-specific data blocks by IEEE OUI (bytes 0-2 of the payload, least significant first).
inline constexpr std::uint32_t HdmiOui = 0x000C03;
inline constexpr std::uint32_t HdmiForumOui = 0xC45DD8;
HdmiVendorBlock DecodeHdmiVendorBlock(Payload payload, BlockWarnings& warnings);
HdmiForumBlock DecodeHdmiForumBlock(Payload payload, BlockWarnings& warnings);

CtaColorimetryBlock DecodeCtaColorimetryBlock(Payload payload, BlockWarnings& warnings);
HdrStaticMetadataBlock DecodeHdrStaticMetadataBlock(Payload payload, BlockWarnings& warnings);

// Names of data blocks by tag, and by extended tag for tag 7.
std::string CtaDataBlockName(int tag);
std::string CtaExtendedBlockName(int extended_tag);

}  // namespace nerova
