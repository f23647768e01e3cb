/*
 * Computes, checks and corrects the checksum byte of each whole block of an EDID; the check and
 * the correction both work from the per-block list.
 */
#include "cli/edid_checksums.h"

#include <algorithm>

#include "edid/edid_block.h"
#include "edid/edid_checksum.h"

namespace nerova {

std::vector<BlockChecksum> BlockChecksums(std::span<const std::uint8_t> edid) {
  std::vector<BlockChecksum> checksums;
  // A trailing partial block is skipped: 300 bytes give blocks 0 and 1, since (2+1)×128 = 384 >
  // 300.
  for (std::size_t block = 0; (block + 1) * EdidHalfSize <= edid.size(); ++block) {
    const std::uint8_t* start = edid.data() + block * EdidHalfSize;
    checksums.push_back({block, start[FirstChecksumByte], EdidBlockChecksum(start)});
  }
  return checksums;
}

bool ChecksumsCorrect(std::span<const std::uint8_t> edid) {
  // Input shorter than one block yields no checksums and so counts as correct.
  const auto checksums = BlockChecksums(edid);
  return std::all_of(checksums.begin(), checksums.end(),
                     [](const BlockChecksum& checksum) { return checksum.Correct(); });
}

void FixChecksums(std::span<std::uint8_t> edid) {
  for (const BlockChecksum& checksum : BlockChecksums(edid)) {
    edid[checksum.block * EdidHalfSize + FirstChecksumByte] = checksum.correct;
  }
}

}  // namespace nerova
