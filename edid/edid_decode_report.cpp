// The human-readable form of a DecodedEdid, one section per block.
#include <cstdio>
#include <string>

#include "edid/decode/display_descriptor.h"
#include "edid/decode/video_modes.h"
#include "edid/edid_decode.h"

namespace nerova {
namespace {

// printf into a std::string.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  // Output longer than 255 characters is cut off by snprintf rather than overflowing.
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

std::string Join(const std::vector<std::string>& items, const char* separator) {
  std::string text;
  // The separator goes only between items; because it checks the text built so far, an empty first
  // item makes the next item start without a separator.
  for (const std::string& item : items) text += (text.empty() ? "" : separator) + item;
  return text;
}

// "1920x1080i   60.000 Hz   74.250 MHz"; no pixel clock when it is not known.
std::string ModeText(const VideoMode& m) {
  const std::string size =
      std::to_string(m.width) + "x" + std::to_string(m.height) + (m.interlaced ? "i" : "");
  // Example: a 1920x1080 interlaced mode at 60 Hz with 74250 kHz gives "1920x1080i" padded to 11
  // characters, then "60.000 Hz" and "74.250 MHz"; a pixel clock of 0 leaves out the MHz part.
  return Format("%-11s %8.3f Hz", size.c_str(), m.refresh_hz) +
         (m.pixel_clock_khz ? Format(" %9.3f MHz", m.pixel_clock_khz / 1000.0) : "");
}

// Builds the report text line by line. dtd is shared between Base and Cta, so DTD numbers continue
// across blocks; for example, two base timings make the first CTA timing DTD 3. Use one Report per
// call to EdidDecodeReport.
class Report {
 public:
  std::string text;
  int dtd = 0;  // detailed timings numbered across blocks

  void Line(int indent, const std::string& line) { text += std::string(indent, ' ') + line + "\n"; }

  void Timing(int indent, const std::string& label, const DetailedTiming& t) {
    Line(indent, label + ModeText(t.mode) + Format(" (%d mm x %d mm)", t.width_mm, t.height_mm));
    // Horizontal polarity is shown for both digital sync kinds, vertical polarity only for digital
    // separate sync, and neither for analog sync.
    const bool separate = t.sync == DetailedTiming::Sync::DigitalSeparate;
    const bool digital = separate || t.sync == DetailedTiming::Sync::DigitalComposite;
    Line(indent + 4, Format("Hfront %4d Hsync %3d Hback %4d", t.h_front, t.h_sync, t.h_back) +
                         (digital ? (t.h_sync_positive ? " Hpol P" : " Hpol N") : ""));
    Line(indent + 4, Format("Vfront %4d Vsync %3d Vback %4d", t.v_front, t.v_sync, t.v_back) +
                         (separate ? (t.v_sync_positive ? " Vpol P" : " Vpol N") : ""));
    // The border line is printed only when either border is nonzero.
    if (t.h_border || t.v_border)
      Line(indent + 4, Format("Hborder %d Vborder %d", t.h_border, t.v_border));
  }

  void Base(const BaseEdid& e) {
    Line(2, Format("EDID Structure Version & Revision: %d.%d", e.version, e.revision));
    Line(2, "Vendor & Product Identification:");
    Line(4, "Manufacturer: " + e.manufacturer);
    Line(4, Format("Model: %u", e.product_code));
    if (e.serial_number) Line(4, Format("Serial Number: %u", e.serial_number));
    // A model year wins over the week; a week of 0 prints the year alone.
    if (e.model_year)
      Line(4, Format("Model year: %d", e.year));
    else if (e.week)
      Line(4, Format("Made in: week %d of %d", e.week, e.year));
    else
      Line(4, Format("Made in: %d", e.year));
    Line(2, "Basic Display Parameters & Features:");
    Line(4, e.digital ? "Digital display" : "Analog display");
    if (e.bits_per_color) Line(4, Format("Bits per primary color channel: %d", e.bits_per_color));
    if (!e.interface_type.empty()) Line(4, e.interface_type + " interface");
    // Both dimensions must be nonzero; if either is 0 the image size is reported as variable.
    if (e.width_cm && e.height_cm)
      Line(4, Format("Maximum image size: %d cm x %d cm", e.width_cm, e.height_cm));
    else
      Line(4, "Image size is variable");
    Line(4, e.gamma ? Format("Gamma: %.2f", *e.gamma) : "Gamma is defined in an extension block");
    std::vector<std::string> dpms;
    if (e.standby) dpms.push_back("Standby");
    if (e.suspend) dpms.push_back("Suspend");
    if (e.active_off) dpms.push_back("Off");
    if (!dpms.empty()) Line(4, "DPMS levels: " + Join(dpms, " "));
    // EDID 1.4 or later (version 1, revision 4 or more) changes the color format prefix, which
    // applies to digital displays only, and the wording of the preferred timing line.
    const bool v14 = e.version == 1 && e.revision >= 4;
    Line(4, (e.digital && v14 ? "Supported color formats: " : "") + e.color_type);
    if (e.srgb_default) Line(4, "Default (sRGB) color space is primary color space");
    if (e.preferred_timing_native)
      Line(4, v14 ? "First detailed timing includes the native pixel format and preferred "
                    "refresh rate"
                  : "First detailed timing is the preferred timing");
    if (e.continuous_frequency) Line(4, "Display is continuous frequency");
    const Chromaticity& c = e.chromaticity;
    Line(2, "Color Characteristics:");
    Line(4, Format("Red  : %.4f, %.4f", c.red_x, c.red_y));
    Line(4, Format("Green: %.4f, %.4f", c.green_x, c.green_y));
    Line(4, Format("Blue : %.4f, %.4f", c.blue_x, c.blue_y));
    Line(4, Format("White: %.4f, %.4f", c.white_x, c.white_y));
    Line(2, "Established Timings I & II:" + std::string(e.established.empty() ? " none" : ""));
    for (const EstablishedTiming& t : e.established)
      Line(4, Format("%-8s: ", t.origin.c_str()) + ModeText(t.mode));
    Line(2, "Standard Timings:" + std::string(e.standard.empty() ? " none" : ""));
    for (const StandardTiming& t : e.standard) {
      // With a DMT match, the DMT mode is printed with its pixel clock; otherwise a mode is built
      // with clock 0, so ModeText leaves out the MHz part.
      if (t.dmt)
        Line(4, Format("DMT 0x%02x: ", t.dmt_id) + ModeText(*t.dmt) + "  " + t.aspect);
      else
        Line(4, "Standard: " + ModeText({t.width, t.height, false, double(t.refresh_hz), 0}) +
                    "  " + t.aspect);
    }
    Line(2, "Detailed Timing Descriptors:");
    for (const DisplayDescriptor& d : e.descriptors) Descriptor(d);
    if (e.extension_count) Line(2, Format("Extension blocks: %d", e.extension_count));
  }

  void Descriptor(const DisplayDescriptor& d) {
    using Kind = DisplayDescriptor::Kind;
    if (d.kind == Kind::Timing) {
      // The pre-increment numbers the first timing DTD 1. Here timing is set because
      // DecodeDisplayDescriptor fills it whenever kind is Timing.
      Timing(4, Format("DTD %d: ", ++dtd), *d.timing);
      return;
    }
    const std::string name = DisplayDescriptorName(d.tag);
    if (d.kind == Kind::ProductName || d.kind == Kind::SerialNumber || d.kind == Kind::Text) {
      Line(4, name + ": '" + d.text + "'");
    } else if (d.kind == Kind::RangeLimits) {
      const RangeLimits& r = d.ranges;
      Line(4, name + ":");
      Line(6, Format("Monitor ranges (%s): %d-%d Hz V, %d-%d kHz H", r.timing_support.c_str(),
                     r.min_v_hz, r.max_v_hz, r.min_h_khz, r.max_h_khz) +
                  (r.max_pixel_clock_mhz ? Format(", max dotclock %d MHz", r.max_pixel_clock_mhz)
                                         : ""));
    } else {
      // Dummy, Other and unknown tags print the name together with the raw tag in hex.
      Line(4, name + Format(" (0x%02x)", d.tag));
    }
  }

  void Cta(const CtaExtension& cta) {
    Line(2, Format("Revision: %d", cta.revision));
    if (cta.underscan) Line(2, "Underscans IT Video Formats by default");
    if (cta.basic_audio) Line(2, "Basic audio support");
    if (cta.ycbcr444) Line(2, "Supports YCbCr 4:4:4");
    if (cta.ycbcr422) Line(2, "Supports YCbCr 4:2:2");
    // The native detailed mode count is printed only from revision 2 on.
    if (cta.revision >= 2) Line(2, Format("Native detailed modes: %d", cta.native_dtds));
    for (const CtaDataBlock& block : cta.data_blocks)
      std::visit([this](const auto& b) { DataBlock(b); }, block);
    if (!cta.detailed_timings.empty()) Line(2, "Detailed Timing Descriptors:");
    // CTA timings continue the DTD numbering started in the base block.
    for (const DetailedTiming& t : cta.detailed_timings) Timing(4, Format("DTD %d: ", ++dtd), t);
  }

  void DataBlock(const CtaVideoBlock& b) {
    Line(2, "Video Data Block:");
    for (const CtaVideoBlock::Code& c : b.codes) {
      // A VIC missing from the table prints "Unknown" but still shows its native flag.
      const VicTiming* vic = FindVic(c.vic);
      Line(4, Format("VIC %3d: ", c.vic) +
                  (vic ? ModeText(vic->mode) + "  " + std::string(vic->aspect) : "Unknown") +
                  (c.native ? " (native)" : ""));
    }
  }

  void DataBlock(const CtaAudioBlock& b) {
    Line(2, "Audio Data Block:");
    for (const CtaAudioFormat& f : b.formats) {
      Line(4, f.name + ":");
      Line(6, Format("Max channels: %d", f.max_channels));
      std::vector<std::string> rates;
      // %g drops trailing zeros, so 44100 Hz prints 44.1 and 48000 prints 48.
      for (int hz : f.sample_rates_hz) rates.push_back(Format("%g", hz / 1000.0));
      Line(6, "Supported sample rates (kHz): " + Join(rates, " "));
      std::vector<std::string> sizes;
      for (int bits : f.sample_sizes_bits) sizes.push_back(std::to_string(bits));
      // The sample size line is left out when empty, while the rate line is always printed.
      if (!sizes.empty()) Line(6, "Supported sample sizes (bits): " + Join(sizes, " "));
      if (f.max_bitrate_kbps) Line(6, Format("Maximum bit rate: %d kb/s", f.max_bitrate_kbps));
    }
  }

  void DataBlock(const CtaSpeakerBlock& b) {
    Line(2, "Speaker Allocation Data Block:");
    for (const std::string& speaker : b.speakers) Line(4, speaker);
  }

  void DataBlock(const HdmiVendorBlock& b) {
    const auto& a = b.physical_address;
    Line(2, "Vendor-Specific Data Block (HDMI), OUI 00-0C-03:");
    // The parts are printed in decimal here, whereas the JSON form uses hex.
    Line(4, Format("Source physical address: %d.%d.%d.%d", a[0], a[1], a[2], a[3]));
    if (b.supports_ai) Line(4, "Supports_AI");
    if (b.dc_48bit) Line(4, "DC_48bit");
    if (b.dc_36bit) Line(4, "DC_36bit");
    if (b.dc_30bit) Line(4, "DC_30bit");
    if (b.dc_y444) Line(4, "DC_Y444");
    if (b.dvi_dual) Line(4, "DVI_Dual");
    if (b.max_tmds_mhz) Line(4, Format("Maximum TMDS clock: %d MHz", *b.max_tmds_mhz));
  }

  void DataBlock(const HdmiForumBlock& b) {
    Line(2, "Vendor-Specific Data Block (HDMI Forum), OUI C4-5D-D8:");
    Line(4, Format("Version: %d", b.version));
    if (b.max_tmds_character_rate_mhz)
      Line(4, Format("Maximum TMDS Character Rate: %d MHz", *b.max_tmds_character_rate_mhz));
    if (b.scdc_present) Line(4, "SCDC Present");
    if (b.read_request) Line(4, "SCDC Read Request Capable");
    if (b.lte_340mcsc_scramble) Line(4, "Supports scrambling for <= 340 Mcsc");
    if (b.dc_48bit_420) Line(4, "Supports 16-bits/component Deep Color 4:2:0 Pixel Encoding");
    if (b.dc_36bit_420) Line(4, "Supports 12-bits/component Deep Color 4:2:0 Pixel Encoding");
    if (b.dc_30bit_420) Line(4, "Supports 10-bits/component Deep Color 4:2:0 Pixel Encoding");
    if (b.max_frl_rate) Line(4, Format("Max Fixed Rate Link code: %d", b.max_frl_rate));
  }

  void DataBlock(const CtaColorimetryBlock& b) {
    Line(2, "Colorimetry Data Block:");
    for (const std::string& standard : b.standards) Line(4, standard);
  }

  void DataBlock(const HdrStaticMetadataBlock& b) {
    Line(2, "HDR Static Metadata Data Block:");
    Line(4, "Electro optical transfer functions:");
    for (const std::string& eotf : b.eotfs) Line(6, eotf);
    // Both lines depend on the same flag, so they appear together or not at all.
    if (b.static_metadata_type1) Line(4, "Supported static metadata descriptors:");
    if (b.static_metadata_type1) Line(6, "Static metadata type 1");
    if (b.max_luminance)
      Line(4, Format("Desired content max luminance: %.3f cd/m^2", *b.max_luminance));
    if (b.max_frame_average_luminance)
      Line(4, Format("Desired content max frame-average luminance: %.3f cd/m^2",
                     *b.max_frame_average_luminance));
    if (b.min_luminance)
      Line(4, Format("Desired content min luminance: %.3f cd/m^2", *b.min_luminance));
  }

  void DataBlock(const CtaOtherBlock& b) {
    // length counts payload bytes only, after the extended tag.
    Line(2, b.name + Format(": not decoded (%d-byte payload)", b.length));
  }
};

}  // namespace

// Sections follow edid.blocks in order, with a blank line before each extension's section.
std::string EdidDecodeReport(const DecodedEdid& edid) {
  Report report;
  for (const EdidBlockSummary& block : edid.blocks) {
    if (block.index) report.Line(0, "");
    report.Line(0, Format("Block %d, %s:", block.index, block.name.c_str()));
    if (block.index == 0) {
      // Block 0 is present only when DecodeEdid found a whole block, and in that case it also set
      // base.
      report.Base(*edid.base);
    } else if (block.tag == 0x02) {
      // The match is by block index because edid.cta holds only CTA blocks, so its positions do
      // not line up with block indices.
      for (const CtaExtension& cta : edid.cta)
        if (cta.block == block.index) report.Cta(cta);
    } else {
      report.Line(2, "Not decoded");
    }
    // Each section ends with the stored checksum, plus the expected value only on a mismatch.
    report.Line(
        0, Format("Checksum: 0x%02x", block.checksum) +
               (block.checksum_ok() ? "" : Format(" (should be 0x%02x)", block.expected_checksum)));
  }
  if (!edid.warnings.empty()) {
    report.Line(0, "");
    report.Line(0, "Warnings:");
    for (const EdidWarning& w : edid.warnings)
      report.Line(2, (w.block < 0 ? "EDID" : Format("Block %d", w.block)) + ": " + w.text);
  }
  return report.text;
}

}  // namespace nerova
