#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace nerova {

// What an EDID says, decoded into plain values; renderers turn it into text or JSON.

// A video mode as a timing table or a detailed timing gives it.
struct VideoMode {
  int width = 0;   // active pixels per line
  int height = 0;  // active lines per frame (both fields when interlaced)
  bool interlaced = false;
  double refresh_hz = 0;  // frames per second, fields per second when interlaced
  std::uint32_t pixel_clock_khz = 0;
};

// An 18-byte detailed timing descriptor, in the base block or an extension.
struct DetailedTiming {
  int block = 0;  // the EDID block that holds it
  VideoMode mode;
  int h_front = 0, h_sync = 0, h_back = 0, h_border = 0;
  int v_front = 0, v_sync = 0, v_back = 0, v_border = 0;  // lines per field
  int width_mm = 0, height_mm = 0;
  enum class Sync { AnalogComposite, BipolarAnalogComposite, DigitalComposite, DigitalSeparate };
  Sync sync = Sync::DigitalSeparate;
  bool h_sync_positive = false;  // digital sync only
  bool v_sync_positive = false;  // digital separate sync only
};

struct RangeLimits {
  int min_v_hz = 0, max_v_hz = 0;
  int min_h_khz = 0, max_h_khz = 0;
  int max_pixel_clock_mhz = 0;  // 0: not given
  std::string timing_support;   // "GTF", "Bare Limits", "Secondary GTF", "CVT" or "Unknown"
};

// One of the four 18-byte descriptors of the base block.
struct DisplayDescriptor {
  enum class Kind { Timing, ProductName, SerialNumber, Text, RangeLimits, Dummy, Other };
  Kind kind = Kind::Other;
  std::uint8_t tag = 0;                  // display descriptor tag (byte 3); 0 for a timing
  std::optional<DetailedTiming> timing;  // Timing
  std::string text;                      // ProductName, SerialNumber, Text: without padding
  RangeLimits ranges;                    // RangeLimits
};

// A timing of the established timings bitmap, with where it comes from ("DMT 0x04", "IBM").
struct EstablishedTiming {
  VideoMode mode;
  std::string origin;
};

// A two-byte standard timing. `mode` holds the matching DMT timing when there is one.
struct StandardTiming {
  int width = 0, height = 0, refresh_hz = 0;
  std::string aspect;  // "16:10", "4:3", "5:4", "16:9" or "1:1"
  std::optional<VideoMode> dmt;
  int dmt_id = 0;
};

struct Chromaticity {
  double red_x = 0, red_y = 0, green_x = 0, green_y = 0;
  double blue_x = 0, blue_y = 0, white_x = 0, white_y = 0;
};

// Block 0.
struct BaseEdid {
  bool header_ok = false;
  std::string manufacturer;  // three letters; '?' for a letter code outside A-Z
  std::uint16_t product_code = 0;
  std::uint32_t serial_number = 0;
  int week = 0;  // 1-54, 0 when not given, 0xFF for a model year
  int year = 0;  // of manufacture, or the model year
  bool model_year = false;
  int version = 0, revision = 0;
  // Basic display parameters and features.
  bool digital = false;
  int bits_per_color = 0;      // digital, EDID 1.4: 0 when undefined
  std::string interface_type;  // digital, EDID 1.4: empty when undefined
  int width_cm = 0, height_cm = 0;
  std::optional<double> gamma;  // none when defined in an extension (byte 0xFF)
  bool standby = false, suspend = false, active_off = false;
  std::string color_type;
  bool srgb_default = false, preferred_timing_native = false, continuous_frequency = false;
  Chromaticity chromaticity;
  std::vector<EstablishedTiming> established;
  std::vector<StandardTiming> standard;
  std::vector<DisplayDescriptor> descriptors;
  int extension_count = 0;
};

// CTA-861 data blocks.
struct CtaVideoBlock {
  struct Code {
    int vic = 0;
    bool native = false;
  };
  std::vector<Code> codes;
};

struct CtaAudioFormat {
  int code = 0;  // audio format code; 15 with `extended_code`
  int extended_code = 0;
  std::string name;  // "Linear PCM", "AC-3", ...
  int max_channels = 0;
  std::vector<int> sample_rates_hz;
  std::vector<int> sample_sizes_bits;  // Linear PCM
  int max_bitrate_kbps = 0;            // AC-3 to ATRAC
};

struct CtaAudioBlock {
  std::vector<CtaAudioFormat> formats;
};

struct CtaSpeakerBlock {
  std::vector<std::string> speakers;  // "FL/FR", "LFE1", ...
};

struct HdmiVendorBlock {
  std::array<int, 4> physical_address{};
  bool supports_ai = false, dc_48bit = false, dc_36bit = false, dc_30bit = false;
  bool dc_y444 = false, dvi_dual = false;
  std::optional<int> max_tmds_mhz;
};

struct HdmiForumBlock {
  int version = 0;
  std::optional<int> max_tmds_character_rate_mhz;
  bool scdc_present = false, read_request = false, lte_340mcsc_scramble = false;
  bool dc_48bit_420 = false, dc_36bit_420 = false, dc_30bit_420 = false;
  int max_frl_rate = 0;  // the 4-bit code; 0: no FRL
};

struct CtaColorimetryBlock {
  std::vector<std::string> standards;  // "xvYCC601", "BT2020RGB", ...
};

struct HdrStaticMetadataBlock {
  std::vector<std::string> eotfs;
  bool static_metadata_type1 = false;
  std::optional<double> max_luminance, max_frame_average_luminance, min_luminance;  // cd/m²
};

// A data block not decoded further; `name` tells what it is.
struct CtaOtherBlock {
  int tag = 0;
  int extended_tag = -1;  // -1 unless tag 7
  int length = 0;         // payload bytes, after the extended tag
  std::string name;
};

using CtaDataBlock =
    std::variant<CtaVideoBlock, CtaAudioBlock, CtaSpeakerBlock, HdmiVendorBlock, HdmiForumBlock,
                 CtaColorimetryBlock, HdrStaticMetadataBlock, CtaOtherBlock>;

// A CTA-861 extension block.
struct CtaExtension {
  int block = 0;
  int revision = 0;
  bool underscan = false, basic_audio = false, ycbcr444 = false, ycbcr422 = false;
  int native_dtds = 0;
  std::vector<CtaDataBlock> data_blocks;  // in block order
  std::vector<DetailedTiming> detailed_timings;
};

// Every 128-byte block present, with its checksum verdict.
struct EdidBlockSummary {
  int index = 0;
  std::uint8_t tag = 0;                // byte 0; 0x00 for the base block
  std::string name;                    // "Base EDID", "CTA-861 Extension Block", ...
  std::uint8_t checksum = 0;           // byte 127
  std::uint8_t expected_checksum = 0;  // what makes the block add up to 0
  bool checksum_ok() const { return checksum == expected_checksum; }
};

struct EdidWarning {
  int block = -1;  // -1: the EDID as a whole
  std::string text;
};

struct DecodedEdid {
  std::size_t size = 0;                  // bytes given
  std::vector<EdidBlockSummary> blocks;  // complete blocks only
  std::optional<BaseEdid> base;          // none when fewer than 128 bytes
  std::vector<CtaExtension> cta;         // CTA-861 extensions, in block order
  std::vector<EdidWarning> warnings;
};

// Decodes the complete 128-byte blocks of `bytes` (any length; reads nothing beyond it).
// Problems found (checksums, header, block count, absurd values) become warnings.
DecodedEdid DecodeEdid(std::span<const std::uint8_t> bytes);

// The detailed timings of every block, in block order.
std::vector<DetailedTiming> AllDetailedTimings(const DecodedEdid& edid);

// The base block's preferred timing: its first descriptor, when that is a detailed timing.
std::optional<DetailedTiming> PreferredTiming(const DecodedEdid& edid);

// Human-readable text, in sections per block ("Block 0, Base EDID:").
std::string EdidDecodeReport(const DecodedEdid& edid);

}  // namespace nerova
