// The EDID input forms of `nerova edid` on any file: what reads is an EDID of 128 to
// 512 bytes, whose editor text (when it fits a slot) reads back to the same bytes; what
// does not read says where.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "edid/edid_input.h"
#include "edid/edid_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nerova;
  EdidInputError error{};
  const auto edid = ParseEdidInput(std::span<const std::uint8_t>(data, size), error);
  if (!edid) {
    if (error.line == 0 || error.column == 0 || error.message.empty()) std::abort();
    return 0;
  }
  if (edid->empty() || edid->size() > 4 * EdidHalfSize || edid->size() % EdidHalfSize != 0) {
    std::abort();
  }

  std::string reason;
  const auto block = SlotBlock(*edid, reason);
  if (block.has_value() != (edid->size() <= EdidBlockSize)) std::abort();
  if (!block) return 0;
  const std::string text = EdidText(*block);
  const auto again = ParseEdidInput(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error);
  if (!again || !std::equal(block->begin(), block->end(), again->begin(), again->end())) {
    std::abort();
  }
  return 0;
}
