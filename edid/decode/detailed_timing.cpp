// Detailed timing descriptors: active and blanking sizes, sync, image size.
#include "edid/decode/detailed_timing.h"

#include <string>

namespace nerova {

// A pixel clock of zero, bytes 0 and 1 both 0, marks a display descriptor rather than a timing.
bool IsDetailedTiming(DescriptorBytes bytes) { return bytes[0] != 0 || bytes[1] != 0; }

DetailedTiming DecodeDetailedTiming(DescriptorBytes b, BlockWarnings& warnings) {
  DetailedTiming t;
  t.block = warnings.block();
  // Pixel clock in units of 10 kHz; each size is a low byte and a high nibble.
  t.mode.pixel_clock_khz = (b[0] | b[1] << 8) * 10u;
  const int h_active = b[2] | (b[4] >> 4) << 8;
  const int h_blank = b[3] | (b[4] & 0x0F) << 8;
  const int v_active = b[5] | (b[7] >> 4) << 8;
  const int v_blank = b[6] | (b[7] & 0x0F) << 8;
  t.h_front = b[8] | (b[11] >> 6) << 8;
  t.h_sync = b[9] | (b[11] >> 4 & 0x03) << 8;
  // Vertical front porch and sync are six bits each: a nibble of byte 10 plus two bits of byte 11.
  t.v_front = (b[10] >> 4) | (b[11] >> 2 & 0x03) << 4;
  t.v_sync = (b[10] & 0x0F) | (b[11] & 0x03) << 4;
  // Back porches are what remains of the blanking and can come out negative, which is warned about
  // below.
  t.h_back = h_blank - t.h_front - t.h_sync;
  t.v_back = v_blank - t.v_front - t.v_sync;
  t.width_mm = b[12] | (b[14] >> 4) << 8;
  t.height_mm = b[13] | (b[14] & 0x0F) << 8;
  t.h_border = b[15];
  t.v_border = b[16];

  const std::uint8_t flags = b[17];
  t.mode.interlaced = (flags & 0x80) != 0;
  t.mode.width = h_active;
  // Interlaced timings store one field's lines, so the height doubles them, e.g. 540 gives 1080.
  t.mode.height = t.mode.interlaced ? 2 * v_active : v_active;
  switch (flags >> 3 & 0x03) {
    case 0: t.sync = DetailedTiming::Sync::AnalogComposite; break;
    case 1: t.sync = DetailedTiming::Sync::BipolarAnalogComposite; break;
    case 2: t.sync = DetailedTiming::Sync::DigitalComposite; break;
    default: t.sync = DetailedTiming::Sync::DigitalSeparate; break;
  }
  t.h_sync_positive = (flags & 0x02) != 0;
  // The vertical polarity bit counts only for digital separate sync; other sync types report
  // false.
  t.v_sync_positive = t.sync == DetailedTiming::Sync::DigitalSeparate && (flags & 0x04) != 0;

  // An interlaced frame has two fields of v_active lines and v_blank + 1/2 blank lines each.
  const double h_total = h_active + h_blank;
  const double frame_lines =
      t.mode.interlaced ? 2.0 * (v_active + v_blank) + 1.0 : double(v_active + v_blank);
  const std::string size = std::to_string(h_active) + "x" + std::to_string(v_active);
  // A zero width or height skips the refresh calculation, leaving refresh_hz at its default and
  // avoiding division by zero.
  if (h_active == 0 || v_active == 0) {
    warnings.Add("Detailed timing " + size + " has no active pixels or lines.");
  } else {
    // E.g. 148500 kHz with h_total 2200 and 1125 lines gives 60 Hz; interlaced modes report the
    // field rate, twice the frame rate.
    const double frames = t.mode.pixel_clock_khz * 1000.0 / (h_total * frame_lines);
    t.mode.refresh_hz = t.mode.interlaced ? 2 * frames : frames;
  }
  if (t.h_back < 0 || t.v_back < 0)
    warnings.Add("Detailed timing " + size + ": front porch and sync exceed the blanking.");
  return t;
}

}  // namespace nerova
