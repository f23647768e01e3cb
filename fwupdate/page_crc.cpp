/*
 * Runs the CRC over image.Data bytes page * 512 up to page * 512 + 511. Page 9, for example,
 * covers bytes 4608 to 5119.
 */
#include "fwupdate/page_crc.h"

#include <span>

#include "fwupdate/device_info.h"
#include "platform/crc16_kermit.h"

namespace nerova {

std::uint16_t PageCrc16(const FirmwareImage& image, std::uint8_t page) {
  return Crc16Kermit(std::span(image.Data).subspan(page * PageSize, PageSize));
}

}  // namespace nerova
