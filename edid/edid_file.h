#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "edid/edid_block.h"

namespace nerova {

// An EDID file holds the 256 raw bytes of an EdidBlock, or the EDID as hex text.
// Loading reads at most this many bytes of a file.
inline constexpr std::size_t EdidFileReadLimit = 1024;

struct EdidFileContent {
  enum class Form { Empty, Raw, Text };
  Form form;
  EdidBlock block;   // Raw: the first 256 bytes, missing ones 0x00
  std::string text;  // Text: the editor text, Latin-1
};

// Holds a byte no text file would: a control character other than tab, CR and LF,
// or a byte of 0x7F or above.
bool HoldsBinaryByte(std::span<const std::uint8_t> bytes);

// Tells the form of a file from the bytes read of it (at most EdidFileReadLimit):
// empty when there are none; raw when the first byte is 0x00 (as an EDID header's
// is), or when the file has exactly 256 bytes one of which is binary; text otherwise.
EdidFileContent InterpretEdidFile(std::span<const std::uint8_t> bytes);

// The editor text of a text file: copied up to its first zero byte, except that
// when the 48th byte of a line is a space followed by CR LF or by LF, those become
// one line feed and the next line's count begins. Once a line passes 48 bytes
// without such an end, no later line end is converted.
std::string EdidFileText(std::span<const std::uint8_t> bytes);

}  // namespace nerova
