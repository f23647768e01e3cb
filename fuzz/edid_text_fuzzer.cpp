// The editor's hex text parser on any text, and the text form of whatever block it
// gives: that text always parses back to the same 256 values.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "edid/edid_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nerova;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  EdidBlock block;
  block.fill(0xEE);
  const int count = ParseEdidText(text, block);
  if (count < -1 || count > EdidTextMaxValues) std::abort();
  if (count < 0) return 0;

  // Bytes after the last value are 0x00.
  const auto kept = std::min<std::size_t>(static_cast<std::size_t>(count), EdidBlockSize);
  if (!std::all_of(block.begin() + kept, block.end(), [](std::uint8_t b) { return b == 0; })) {
    std::abort();
  }

  EdidBlock again;
  if (ParseEdidText(EdidText(block), again) != static_cast<int>(EdidBlockSize)) std::abort();
  if (again != block) std::abort();
  return 0;
}
