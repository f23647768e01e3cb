/*
 * Builds the factory EDID for each address: a base block with a fixed header, display parameters,
 * three fixed descriptors and a monitor name carrying the address, then one extension block with a
 * detailed timing. EdidBlockSum closes each 128-byte block so its bytes sum to zero modulo 256.
 */
#include "accessory/default_edids.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace nerova {
namespace {

constexpr std::uint8_t Header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
// 1920x1080 at 60 Hz and 1280x720 at 60 Hz detailed timings.
constexpr std::uint8_t Timing1080p[18] = {0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58,
                                          0x2C, 0x45, 0x00, 0xC4, 0x8E, 0x21, 0x00, 0x00, 0x1E};
constexpr std::uint8_t Timing720p[18] = {0x01, 0x1D, 0x00, 0x72, 0x51, 0xD0, 0x1E, 0x20, 0x6E,
                                         0x28, 0x55, 0x00, 0xC4, 0x8E, 0x21, 0x00, 0x00, 0x1E};
constexpr std::uint8_t RangeLimits[18] = {0x00, 0x00, 0x00, 0xFD, 0x00, 0x38, 0x4B, 0x1E, 0x51,
                                          0x11, 0x00, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
constexpr std::uint8_t Chromaticity[10] = {0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54};

// Fills one 18-byte descriptor: 5 header bytes, then 13 text bytes holding the name, a 0x0A
// terminator and 0x20 padding. For 0xB0 the name is "NEROVA B0", 9 characters, so text[9] is 0x0A
// and text[10] to text[12] are spaces.
void PutMonitorName(std::uint8_t* descriptor, std::uint8_t address) {
  const std::uint8_t start[5] = {0x00, 0x00, 0x00, 0xFC, 0x00};
  std::memcpy(descriptor, start, sizeof start);
  char name[14];
  std::snprintf(name, sizeof name, "NEROVA %02X", address);
  std::uint8_t* text = descriptor + 5;
  const std::size_t length = std::strlen(name);
  std::memcpy(text, name, length);
  text[length] = 0x0A;
  std::fill(text + length + 1, text + 13, 0x20);
}

}  // namespace

std::uint8_t EdidBlockSum(const std::uint8_t* block127Bytes) {
  unsigned sum = 0;
  for (int i = 0; i < 127; ++i) sum += block127Bytes[i];
  // A sum of 0x1234 keeps 0x34 and gives 0xCC, since 0x34 + 0xCC = 0x100; a low byte of 0 gives
  // 0x100, which truncates to 0.
  return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

Edid MakeDefaultEdid(std::uint8_t address) {
  Edid edid{};
  std::uint8_t* base = edid.data();
  std::memcpy(base, Header, sizeof Header);
  base[8] = 0x3A;  // maker "NRV"
  base[9] = 0x56;
  base[10] = address;  // product code, low byte first
  base[11] = 0x10;
  base[12] = address;  // serial number
  base[16] = 1;     // week
  base[17] = 21;    // 2011
  base[18] = 1;     // EDID 1.3
  base[19] = 3;
  base[20] = 0x80;  // digital input
  base[21] = 0x50;  // 80 x 45 cm
  base[22] = 0x2D;
  base[23] = 0x78;  // gamma 2.2
  base[24] = 0x0A;
  std::memcpy(base + 25, Chromaticity, sizeof Chromaticity);
  base[35] = 0x21;  // established timings
  base[36] = 0x08;
  std::fill(base + 38, base + 54, 0x01);  // no standard timings
  std::memcpy(base + 54, Timing1080p, sizeof Timing1080p);
  std::memcpy(base + 72, Timing720p, sizeof Timing720p);
  std::memcpy(base + 90, RangeLimits, sizeof RangeLimits);
  // The four descriptors sit at bytes 54, 72, 90 and 108, 18 bytes each, ending just before the
  // extension count at 126.
  PutMonitorName(base + 108, address);
  base[126] = 1;  // one extension
  // The checksum comes last, after every other byte of the block is set.
  base[127] = EdidBlockSum(base);

  std::uint8_t* extension = edid.data() + 128;
  extension[0] = 0x02;  // CTA extension, revision 3
  extension[1] = 0x03;
  extension[2] = 0x04;  // detailed timings from byte 4, no data blocks
  extension[3] = 0x00;
  std::memcpy(extension + 4, Timing720p, sizeof Timing720p);
  // The extension's other bytes stay zero, and its checksum covers only its own first 127 bytes.
  extension[127] = EdidBlockSum(extension);
  return edid;
}

}  // namespace nerova
