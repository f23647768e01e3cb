#include "fwupdate/page_crc.h"

#include "fwupdate/device_info.h"

namespace nerova {

std::uint16_t KermitCrc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
    }
  }
  return crc;
}

std::uint16_t PageCrc16(const FirmwareImage& image, std::uint8_t page) {
  return KermitCrc16(std::span(image.Data).subspan(page * PageSize, PageSize));
}

}  // namespace nerova
