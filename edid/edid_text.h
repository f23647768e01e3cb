#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "edid/edid_block.h"

namespace nerova {

// The text form of an EdidBlock: sixteen lines of sixteen values, each value two
// upper-case hex digits, values separated by one space, every line ending in a
// line feed.
inline constexpr std::size_t EdidValuesPerLine = 16;
inline constexpr std::size_t EdidTextLength = 768;

// The parser reads at most this many characters: 341 groups of three.
inline constexpr std::size_t EdidTextParseLimit = 1023;
inline constexpr int EdidTextMaxValues = EdidTextParseLimit / 3;

std::string EdidText(const EdidBlock& block);

// Two upper-case hex digits of `byte`.
void PutHexByte(std::uint8_t byte, char* twoChars);

// One group of three characters: two digits and a separator, '\0' standing for the
// end of the text. The separator must be the end, a space or a line feed. A digit
// above '9' counts its code minus 0x37, any other its code minus 0x30, and the byte
// is 16 times the first plus the second, modulo 256; no other test is made (so "0G"
// gives 0x10). Returns 0, or 1 for a format error.
int ParseHexGroup(const char* group, std::uint8_t& value);

// Parses the upper-cased Latin-1 text of the editor into `block`, group by group of
// three characters, up to its first '\0' and at most EdidTextParseLimit characters;
// the rest of a longer text is not looked at. Values beyond the 256th are checked
// but not kept; bytes after the last value are 0x00. A last group of fewer than two
// characters is ignored when it is a separator and a format error otherwise.
// Returns the number of values parsed, or -1 at the first group that fails.
int ParseEdidText(std::string_view text, EdidBlock& block);

}  // namespace nerova
