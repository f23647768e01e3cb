#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nerova {

// The checksum byte of one 128-byte block of an EDID: what it holds and what it
// must hold for the block to add up to 0.
struct BlockChecksum {
  std::size_t block;
  std::uint8_t stored;
  std::uint8_t correct;
  bool Correct() const { return stored == correct; }
};

// One per whole block of `edid`.
std::vector<BlockChecksum> BlockChecksums(std::span<const std::uint8_t> edid);

bool ChecksumsCorrect(std::span<const std::uint8_t> edid);

// Sets the last byte of every block to its correct checksum.
void FixChecksums(std::span<std::uint8_t> edid);

}  // namespace nerova
