// The base block's 18-byte descriptors that are not detailed timings: tag in byte 3,
// payload in bytes 5-17.
#include "edid/decode/display_descriptor.h"

namespace nerova {
namespace {

// Up to 13 characters, ended by a line feed and padded with spaces. Characters outside
// printable ASCII become '?'.
std::string DescriptorText(DescriptorBytes b, BlockWarnings& warnings) {
  // Collects payload bytes 5 through 17 up to the first line feed (0x0A); with no line feed all 13
  // bytes are kept, so "ABC" then 0x0A then spaces gives "ABC".
  std::string text;
  bool printable = true;
  for (std::size_t i = 5; i < DescriptorSize && b[i] != 0x0A; ++i) {
    const bool ascii = b[i] >= 0x20 && b[i] < 0x7F;
    text += ascii ? static_cast<char>(b[i]) : '?';
    // Stays false once any byte has been replaced, so a single warning covers the whole string.
    printable = printable && ascii;
  }
  if (!printable) warnings.Add("Descriptor text '" + text + "' has bytes outside printable ASCII.");
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

RangeLimits DecodeRangeLimits(DescriptorBytes b, bool version_1_4, BlockWarnings& warnings) {
  // EDID 1.4: byte 4 adds 255 to a maximum (bit 1, bit 3) or to both of a pair (bits 0+1,
  // bits 2+3).
  const std::uint8_t offsets = version_1_4 ? b[4] : 0;
  RangeLimits r;
  // A minimum gets the 255 offset only when both bits of its pair are set, while a maximum needs
  // only its own high bit; for example b[5] = 10 with offsets 0x03 gives a minimum of 265.
  r.min_v_hz = b[5] + ((offsets & 0x03) == 0x03 ? 255 : 0);
  r.max_v_hz = b[6] + ((offsets & 0x02) ? 255 : 0);
  r.min_h_khz = b[7] + ((offsets & 0x0C) == 0x0C ? 255 : 0);
  r.max_h_khz = b[8] + ((offsets & 0x08) ? 255 : 0);
  // Byte 9 counts in steps of 10 MHz, so 17 gives 170; 0 stays 0, which marks the clock as not
  // given.
  r.max_pixel_clock_mhz = b[9] * 10;
  switch (b[10]) {
    case 0x00: r.timing_support = "GTF"; break;
    case 0x01: r.timing_support = "Bare Limits"; break;
    case 0x02: r.timing_support = "Secondary GTF"; break;
    case 0x04: r.timing_support = "CVT"; break;
    // Only codes 0, 1, 2 and 4 are named; every other byte 10 value becomes "Unknown".
    default: r.timing_support = "Unknown"; break;
  }
  // The comparison uses the values after the offsets are added, so an offset on a maximum alone
  // can make a pair valid.
  if (r.min_v_hz > r.max_v_hz || r.min_h_khz > r.max_h_khz)
    warnings.Add("Display range limits: a minimum is above its maximum.");
  return r;
}

}  // namespace

std::string DisplayDescriptorName(std::uint8_t tag) {
  switch (tag) {
    case 0xFF: return "Display Product Serial Number";
    case 0xFE: return "Alphanumeric Data String";
    case 0xFD: return "Display Range Limits";
    case 0xFC: return "Display Product Name";
    case 0xFB: return "Color Point Data";
    case 0xFA: return "Standard Timing Identifications";
    case 0xF9: return "Display Color Management Data";
    case 0xF8: return "CVT 3 Byte Timing Codes";
    case 0xF7: return "Established timings III";
    case 0x10: return "Dummy Descriptor";
    default:
      return tag <= 0x0F ? "Manufacturer-Specified Display Descriptor"
                         : "Unknown Display Descriptor";
  }
}

DisplayDescriptor DecodeDisplayDescriptor(DescriptorBytes b, bool version_1_4,
                                          BlockWarnings& warnings) {
  DisplayDescriptor d;
  // This test comes first because a detailed timing carries no tag in byte 3; the Timing kind
  // leaves tag at 0.
  if (IsDetailedTiming(b)) {
    d.kind = DisplayDescriptor::Kind::Timing;
    d.timing = DecodeDetailedTiming(b, warnings);
    return d;
  }
  d.tag = b[3];
  switch (d.tag) {
    case 0xFC: d.kind = DisplayDescriptor::Kind::ProductName; break;
    case 0xFF: d.kind = DisplayDescriptor::Kind::SerialNumber; break;
    case 0xFE: d.kind = DisplayDescriptor::Kind::Text; break;
    case 0xFD: d.kind = DisplayDescriptor::Kind::RangeLimits; break;
    case 0x10: d.kind = DisplayDescriptor::Kind::Dummy; break;
    // Every other tag, manufacturer tags 0x00-0x0F included, becomes Other and keeps empty text
    // and default ranges.
    default: d.kind = DisplayDescriptor::Kind::Other; break;
  }
  // Only these three kinds read the text payload; the others leave text empty.
  if (d.kind == DisplayDescriptor::Kind::ProductName ||
      d.kind == DisplayDescriptor::Kind::SerialNumber || d.kind == DisplayDescriptor::Kind::Text)
    d.text = DescriptorText(b, warnings);
  if (d.kind == DisplayDescriptor::Kind::RangeLimits)
    d.ranges = DecodeRangeLimits(b, version_1_4, warnings);
  return d;
}

}  // namespace nerova
