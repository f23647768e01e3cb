/*
 * Walks restored Intel HEX records at fixed offsets, storing each data byte at its 16-bit address
 * in image.Data and marking its 512-byte page in PageUsed. The checksum is compared only after a
 * record's bytes are stored, so a refused text can leave part of its data in the image.
 */
#include "fwupdate/image/parse_hex_image.h"

#include <cstddef>

#include "fwupdate/device_info.h"

namespace nerova {
namespace {

constexpr std::size_t RecordHeaderLength = 9;  // ":LLAAAATT"
constexpr std::uint8_t DataRecord = 0x00;
constexpr std::uint8_t EndOfFileRecord = 0x01;

std::uint8_t DigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return 0;
}

// The pair at j, when both of its characters lie inside the text.
bool ReadPair(std::span<const char> text, std::size_t j, std::uint8_t& value) {
  if (j + 2 > text.size()) return false;
  value = HexPairValue(text[j], text[j + 1]);
  return true;
}

}  // namespace

std::uint8_t HexPairValue(char high, char low) {
  return static_cast<std::uint8_t>(DigitValue(high) << 4 | DigitValue(low));
}

bool ParseHexImage(std::span<const char> text, FirmwareImage& image) {
  const std::size_t n = text.size();
  std::size_t j = 0;
  do {
    // The loop runs only while j < n, so n - j cannot wrap. Empty text fails here on the first
    // pass.
    if (n - j < RecordHeaderLength || text[j] != ':') return false;
    const std::uint8_t count = HexPairValue(text[j + 1], text[j + 2]);
    const std::uint8_t addressHigh = HexPairValue(text[j + 3], text[j + 4]);
    const std::uint8_t addressLow = HexPairValue(text[j + 5], text[j + 6]);
    const std::uint8_t type = HexPairValue(text[j + 7], text[j + 8]);
    j += RecordHeaderLength;
    // Text that ends right after a header is accepted with that record's body and checksum unread.
    if (j == n) return true;

    std::uint8_t sum = static_cast<std::uint8_t>(count + addressHigh + addressLow + type);
    // An end-of-file record ends the parse at once, and any text after it is ignored.
    if (type == EndOfFileRecord) return true;
    if (type != DataRecord) return false;

    // For example, the address bytes 0x12 and 0x00 give 0x1200 = 4608, the first byte of page 9.
    const unsigned address = static_cast<unsigned>(addressHigh) << 8 | addressLow;
    for (unsigned k = 0; k < count; ++k) {
      std::uint8_t value;
      if (!ReadPair(text, j, value)) return false;
      j += 2;
      const unsigned at = address + k;
      // Checked per byte, so a 16-byte record at 0xFBF8 fails at 0xFC00.
      if (at < ImageWindowFirst || at > ImageWindowLast) return false;
      sum = static_cast<std::uint8_t>(sum + value);
      image.Data[at] = value;
      image.PageUsed[at / PageSize] = 1;
    }

    std::uint8_t checksum;
    if (!ReadPair(text, j, checksum)) return false;
    // Count, address, type, data and checksum must sum to 0 modulo 256.
    if (static_cast<std::uint8_t>(sum + checksum) != 0) return false;
    // Exactly one line-end character is skipped, which is why the build step turns CR LF into LF.
    j += 3;  // checksum pair and one line-end character
  } while (j < n);
  return true;
}

}  // namespace nerova
