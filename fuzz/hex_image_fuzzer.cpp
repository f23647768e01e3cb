// The carried image's load path on any stored text of any length N: the text is
// restored into a working copy of N characters, then parsed as Intel HEX.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fwupdate/device_info.h"
#include "fwupdate/image/parse_hex_image.h"
#include "fwupdate/image/restore_image_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nerova;
  const std::vector<char> stored(data, data + size);
  std::vector<char> working(size);
  RestoreImageText(stored.data(), working);

  auto image = std::make_unique<FirmwareImage>();
  ParseHexImage(working, *image);

  // Whatever the text, nothing is stored below the address window.
  for (std::size_t at = 0; at < ImageWindowFirst; ++at) {
    if (image->Data[at] != 0) std::abort();
  }
  for (std::size_t page = 0; page < ImageWindowFirst / PageSize; ++page) {
    if (image->PageUsed[page] != 0) std::abort();
  }
  return 0;
}
