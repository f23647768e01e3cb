#pragma once

#include <cstdint>
#include <span>

#include "fwupdate/firmware_image.h"

namespace nerova {

// The image's address window: pages 9 to 125.
inline constexpr unsigned ImageWindowFirst = 0x1200;
inline constexpr unsigned ImageWindowLast = 0xFBFF;

// Two hex digits as one byte, the first giving the high four bits. "0"-"9" and
// "A"-"F" count; every other character counts 0.
std::uint8_t HexPairValue(char high, char low);

// Parses the restored Intel HEX text (its N characters are text.size()) into Data and
// PageUsed. Records sit at fixed offsets and are separated by exactly one line-end
// character; only types 00 and 01 are accepted, data only inside the address window.
// Each data byte is stored as it is read. A record that runs past the text fails.
bool ParseHexImage(std::span<const char> text, FirmwareImage& image);

}  // namespace nerova
