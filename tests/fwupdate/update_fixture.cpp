/*
 * Builds test images and editions for the update tests. TestImage writes plain HEX for the chosen
 * pages: 16-byte data records in page order, then the identity at 507 of the last page, then the
 * end record. It then stores that text through StoreTable. WithImage copies an edition with
 * another image, and LoadedImage restores and parses a carried image into a 0xFF-filled
 * FirmwareImage.
 */
#include "tests/fwupdate/update_fixture.h"

#include <algorithm>
#include <cstdio>

#include "fwupdate/device_info.h"
#include "fwupdate/image/parse_hex_image.h"
#include "fwupdate/image/restore_image_text.h"
#include "fwupdate/image/text_substitution.h"

namespace nerova {
namespace {

constexpr unsigned RecordBytes = 16;

void AppendRecord(std::string& text, unsigned address, std::span<const std::uint8_t> data,
                  std::uint8_t type = 0x00) {
  char field[16];
  // The sum starts with the byte count, both address bytes and the type, as the record header
  // holds them.
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  std::snprintf(field, sizeof field, ":%02X%04X%02X", static_cast<unsigned>(data.size()),
                address, type);
  text += field;
  for (const std::uint8_t byte : data) {
    std::snprintf(field, sizeof field, "%02X", byte);
    text += field;
    sum += byte;
  }
  // The checksum is the sum's two's complement; the final mask makes a sum of 0x00 give 00 rather
  // than 100.
  std::snprintf(field, sizeof field, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  text += field;
}

}  // namespace

TestImage::TestImage(const Layout& layout) {
  std::string plain;
  std::vector<std::uint8_t> pages = layout.pages;
  pages.insert(pages.end(), layout.zeroPages.begin(), layout.zeroPages.end());
  std::sort(pages.begin(), pages.end());
  for (const std::uint8_t page : pages) {
    // A page in both lists appears twice after the sort, and both copies are written as zeros.
    const bool zero = std::count(layout.zeroPages.begin(), layout.zeroPages.end(), page) > 0;
    for (unsigned offset = 0; offset < PageSize; offset += RecordBytes) {
      std::uint8_t data[RecordBytes];
      for (unsigned i = 0; i < RecordBytes; ++i) {
        // The bytes follow a pattern that differs per page; for example, page 9 at offset 0, byte
        // 1, gives 1 * 3 + 99 = 102, or 0x66.
        data[i] = zero ? 0 : static_cast<std::uint8_t>((offset + i) * 3 + page * 11);
      }
      AppendRecord(plain, page * PageSize + offset, data);
    }
  }
  const std::uint8_t identity[] = {layout.deviceCode, layout.versionHigh, layout.versionLow};
  AppendRecord(plain, layout.lastPage * PageSize + 507, identity);
  AppendRecord(plain, 0, {}, 0x01);

  for (const char c : plain) stored_ += StoreTable[static_cast<unsigned char>(c)];
  // carried_ points into stored_, so it is only valid while this TestImage and its stored_ are
  // alive and unchanged.
  carried_ = {stored_.c_str(), stored_.size()};
}

Edition WithImage(const Edition& base, const CarriedImage& image) {
  // Every field is copied from base except the image.
  return Edition{base.about,
                 base.bootloaderFoundDebug,
                 base.enterBootloaderSentDebug,
                 base.unknownDeviceMessage,
                 base.reportsApplicationVersion,
                 base.unversionedImageDebug,
                 base.olderImageDebug,
                 base.olderImageQuestion,
                 base.signatureWriteFailedMessage,
                 base.powerCycleLine,
                 image};
}

FirmwareImage LoadedImage(const CarriedImage& carried) {
  // Value-initialising leaves every PageUsed at 0 before the parse marks pages.
  FirmwareImage image{};
  std::fill(std::begin(image.Data), std::end(image.Data), 0xFF);
  std::vector<char> text(carried.length);
  RestoreImageText(carried.text, text);
  // The parse result is ignored, so a failed parse returns whatever bytes were read before the
  // failure.
  ParseHexImage(text, image);
  return image;
}

}  // namespace nerova
