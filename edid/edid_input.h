#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "edid/edid_block.h"

namespace nerova {

// Where and why an EDID input could not be read.
struct EdidInputError {
  std::size_t line;    // from 1
  std::size_t column;  // from 1, counting bytes
  std::string message;
};

// The bytes of an EDID file (128, 256, 384 or 512 of them) in any form the tools
// read: the raw bytes, or hex text with values in either case, lines ending in LF or
// CR LF. Hex text is the editor's form (sixteen lines of sixteen values), an
// edid-decode hex dump (its "edid-decode (hex):" title, blank lines between blocks,
// and the report after its line of dashes are passed over), or xrandr --verbose's
// lines of 32 digits under "EDID:", or one continuous string. Raw bytes are a file
// of one of the four sizes that starts with 0x00 or holds a byte hex text cannot.
// Nothing, with `error` set, for anything else.
std::optional<std::vector<std::uint8_t>> ParseEdidInput(std::span<const std::uint8_t> file,
                                                        EdidInputError& error);

// The slot form of an EDID of 128 or 256 bytes: a 128-byte one gets a zero second
// half. Nothing, with `reason` set, for a longer one.
std::optional<EdidBlock> SlotBlock(std::span<const std::uint8_t> edid, std::string& reason);

}  // namespace nerova
