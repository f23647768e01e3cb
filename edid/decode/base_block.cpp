// Block 0, the base EDID.
#include "edid/decode/base_block.h"

#include <algorithm>
#include <array>
#include <string>

#include "edid/decode/display_descriptor.h"
#include "edid/decode/video_modes.h"

namespace nerova {
namespace {

// Compared with the first eight bytes of block 0; a mismatch only adds a warning and decoding goes
// on.
constexpr std::array<std::uint8_t, 8> Header{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// The established timings of bytes 0x23-0x25, most significant bit first: a DMT id, or a
// mode of its own for the timings outside the DMT tables.
struct EstablishedBit {
  // Nonzero selects a DMT entry through FindDmt; zero means origin and mode describe the timing
  // directly.
  int dmt_id;
  const char* origin;
  VideoMode mode;
};
// Seventeen entries: bits 7-0 of byte 0x23, bits 7-0 of 0x24, then bit 7 of 0x25; the other bits
// of 0x25 are not read.
constexpr std::array<EstablishedBit, 17> EstablishedBits{{
    {0, "IBM", {720, 400, false, 70.081663, 28320}},
    {0, "IBM", {720, 400, false, 87.849542, 35500}},
    {0x04, nullptr, {}},
    {0, "Apple", {640, 480, false, 66.666667, 30240}},
    {0x05, nullptr, {}},
    {0x06, nullptr, {}},
    {0x08, nullptr, {}},
    {0x09, nullptr, {}},
    {0x0a, nullptr, {}},
    {0x0b, nullptr, {}},
    {0, "Apple", {832, 624, false, 74.551266, 57284}},
    {0x0f, nullptr, {}},
    {0x10, nullptr, {}},
    {0x11, nullptr, {}},
    {0x12, nullptr, {}},
    {0x24, nullptr, {}},
    {0, "Apple", {1152, 870, false, 75.061550, 100000}},
}};

// Two lowercase hex digits of the low eight bits, e.g. 10 gives "DMT 0x0a" and 0x24 gives "DMT
// 0x24".
std::string HexId(int id) {
  constexpr char Digits[] = "0123456789abcdef";
  return std::string("DMT 0x") + Digits[id >> 4 & 0x0F] + Digits[id & 0x0F];
}

std::vector<EstablishedTiming> DecodeEstablished(BlockBytes b) {
  std::vector<EstablishedTiming> timings;
  for (std::size_t bit = 0; bit < EstablishedBits.size(); ++bit) {
    // Bit index 9, for example, tests byte 0x24 with mask 0x80 >> 1 = 0x40.
    if (!(b[0x23 + bit / 8] & (0x80 >> bit % 8))) continue;
    const EstablishedBit& e = EstablishedBits[bit];
    if (e.dmt_id == 0) {
      timings.push_back({e.mode, e.origin});
    } else {
      timings.push_back({FindDmt(e.dmt_id)->mode, HexId(e.dmt_id)});
    }
  }
  return timings;
}

// Eight pairs of bytes: width / 8 - 31, then aspect ratio (bits 7-6) and refresh - 60.
std::vector<StandardTiming> DecodeStandard(BlockBytes b, int revision, BlockWarnings& warnings) {
  std::vector<StandardTiming> timings;
  for (std::size_t i = 0x26; i < 0x36; i += 2) {
    if (b[i] == 0x01 && b[i + 1] == 0x01) continue;  // unused
    if (b[i] == 0x00) {
      warnings.Add("Standard timing with a width byte of 0x00.");
      continue;
    }
    StandardTiming t;
    // Worked example: width byte 0xD1 (209) gives (209 + 31) * 8 = 1920; a second byte of 0xC0
    // gives aspect bits 3, so 16:9, height 1920 * 9 / 16 = 1080 and refresh 0 + 60 = 60 Hz.
    t.width = (b[i] + 31) * 8;
    t.refresh_hz = (b[i + 1] & 0x3F) + 60;
    switch (b[i + 1] >> 6) {
      case 0:
        // Aspect code 0 means 16:10 from revision 3 onward and 1:1 before it, e.g. width 1280
        // gives height 800 or 1280.
        t.aspect = revision >= 3 ? "16:10" : "1:1";
        t.height = revision >= 3 ? t.width * 10 / 16 : t.width;
        break;
      case 1: t.aspect = "4:3", t.height = t.width * 3 / 4; break;
      case 2: t.aspect = "5:4", t.height = t.width * 4 / 5; break;
      default: t.aspect = "16:9", t.height = t.width * 9 / 16; break;
    }
    // The two raw bytes form the lookup key, e.g. 0xD1C0; with no matching DMT entry, dmt and
    // dmt_id keep their defaults.
    if (const DmtTiming* dmt =
            FindDmtByStandardCode(static_cast<std::uint16_t>(b[i] << 8 | b[i + 1]))) {
      t.dmt = dmt->mode;
      t.dmt_id = dmt->id;
    }
    timings.push_back(t);
  }
  return timings;
}

void DecodeBasicParameters(BlockBytes b, BaseEdid& e) {
  const std::uint8_t input = b[0x14];
  // Only EDID 1.4 gives a digital input byte the depth and interface fields; older revisions and
  // analog inputs leave them at their defaults.
  const bool v14 = e.version == 1 && e.revision >= 4;
  e.digital = (input & 0x80) != 0;
  if (e.digital && v14) {
    constexpr std::array<int, 8> Depths{0, 6, 8, 10, 12, 14, 16, 0};
    constexpr std::array<const char*, 6> Interfaces{"",       "DVI",  "HDMI-a",
                                                    "HDMI-b", "MDDI", "DisplayPort"};
    // Bits 6-4 index Depths: code 2 gives 8 bits, and codes 0 and 7 give 0.
    e.bits_per_color = Depths[input >> 4 & 0x07];
    const int interface = input & 0x0F;
    // Interface codes 6-15 have no table entry and become "Unknown".
    e.interface_type = interface < 6 ? Interfaces[interface] : "Unknown";
  }
  e.width_cm = b[0x15];
  e.height_cm = b[0x16];
  // 0xFF leaves gamma unset; otherwise, e.g., byte 120 gives (120 + 100) / 100.0 = 2.2.
  if (b[0x17] != 0xFF) e.gamma = (b[0x17] + 100) / 100.0;
  const std::uint8_t features = b[0x18];
  e.standby = (features & 0x80) != 0;
  e.suspend = (features & 0x40) != 0;
  e.active_off = (features & 0x20) != 0;
  // Two bits index a four-entry table, so every value 0-3 has a name in either branch.
  const int colour = features >> 3 & 0x03;
  if (e.digital && v14) {
    constexpr std::array<const char*, 4> Encodings{"RGB 4:4:4", "RGB 4:4:4, YCrCb 4:4:4",
                                                   "RGB 4:4:4, YCrCb 4:2:2",
                                                   "RGB 4:4:4, YCrCb 4:4:4, YCrCb 4:2:2"};
    e.color_type = Encodings[colour];
  } else {
    constexpr std::array<const char*, 4> Types{"Monochrome or grayscale display",
                                               "RGB color display", "Non-RGB color display",
                                               "Undefined display color type"};
    e.color_type = Types[colour];
  }
  e.srgb_default = (features & 0x04) != 0;
  e.preferred_timing_native = (features & 0x02) != 0;
  e.continuous_frequency = (features & 0x01) != 0;
}

// Ten-bit coordinates: eight high bits in bytes 0x1B-0x22, two low bits in 0x19-0x1A.
Chromaticity DecodeChromaticity(BlockBytes b) {
  const auto coordinate = [&](int high, int low_byte, int shift) {
    // Eight high bits shifted up two, or'd with two low bits, over 1024: high byte 160 with low
    // bits 2 gives (640 + 2) / 1024 ≈ 0.627.
    return ((b[high] << 2) | (b[low_byte] >> shift & 0x03)) / 1024.0;
  };
  // Arguments follow bytes 0x1B-0x22 in turn; 0x19 holds the low bits of the first four, 0x1A of
  // the last four, top bit pair first.
  return {coordinate(0x1B, 0x19, 6), coordinate(0x1C, 0x19, 4), coordinate(0x1D, 0x19, 2),
          coordinate(0x1E, 0x19, 0), coordinate(0x1F, 0x1A, 6), coordinate(0x20, 0x1A, 4),
          coordinate(0x21, 0x1A, 2), coordinate(0x22, 0x1A, 0)};
}

}  // namespace

BaseEdid DecodeBaseBlock(BlockBytes b, BlockWarnings& warnings) {
  BaseEdid e;
  e.header_ok = std::equal(Header.begin(), Header.end(), b.begin());
  if (!e.header_ok) warnings.Add("The header is not 00 FF FF FF FF FF FF 00.");

  // Three letters of five bits each, 1 standing for 'A', big-endian.
  const int id = b[8] << 8 | b[9];
  // Each pass appends one character, so manufacturer always has three; id 0x0421, for example,
  // gives letters 1, 1, 1 and "AAA".
  for (int shift : {10, 5, 0}) {
    const int letter = id >> shift & 0x1F;
    const bool valid = letter >= 1 && letter <= 26;
    e.manufacturer += valid ? static_cast<char>('A' + letter - 1) : '?';
    if (!valid) warnings.Add("Manufacturer letter code " + std::to_string(letter) + " is not A-Z.");
  }
  // Product code and serial number are little-endian, unlike the big-endian manufacturer id above.
  e.product_code = static_cast<std::uint16_t>(b[10] | b[11] << 8);
  // Byte 15 is widened to uint32 before the shift by 24, so a value of 0x80 or more does not shift
  // into the sign bit of int.
  e.serial_number = b[12] | b[13] << 8 | b[14] << 16 | static_cast<std::uint32_t>(b[15]) << 24;
  e.week = b[16];
  // Week 0xFF marks year as a model year and skips the week range warning.
  e.model_year = e.week == 0xFF;
  e.year = b[17] + 1990;
  if (e.week > 54 && !e.model_year)
    warnings.Add("Week " + std::to_string(e.week) + " is not 1-54.");
  e.version = b[18];
  e.revision = b[19];
  if (e.version != 1) warnings.Add("EDID version " + std::to_string(e.version) + " is not 1.");

  // Must run after version and revision are stored in e, since it reads them to decide whether the
  // 1.4 digital fields apply.
  DecodeBasicParameters(b, e);
  e.chromaticity = DecodeChromaticity(b);
  e.established = DecodeEstablished(b);
  e.standard = DecodeStandard(b, e.revision, warnings);
  const bool v14 = e.version == 1 && e.revision >= 4;
  // Walks descriptors from 0x36 up to the extension count byte at 0x7E, each decoded with the 1.4
  // flag computed just above.
  for (std::size_t at = 0x36; at < 0x7E; at += DescriptorSize)
    e.descriptors.push_back(
        DecodeDisplayDescriptor(DescriptorBytes(b.data() + at, DescriptorSize), v14, warnings));
  e.extension_count = b[0x7E];
  return e;
}

}  // namespace nerova
