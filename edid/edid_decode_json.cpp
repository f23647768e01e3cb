// The JSON form of a DecodedEdid: the identification, the timings, the checksum verdicts and
// the CTA-861 summary that scripts read.
#include "edid/edid_decode_json.h"

#include <cmath>
#include <cstdio>

namespace nerova {
namespace {

using Json = nlohmann::ordered_json;

Json TimingJson(const DetailedTiming& t) {
  // The refresh rate is rounded to three decimals, for example 59.93405 becomes 59.934.
  return Json{{"width", t.mode.width},
              {"height", t.mode.height},
              {"interlaced", t.mode.interlaced},
              {"refresh_hz", std::round(t.mode.refresh_hz * 1000.0) / 1000.0},
              {"pixel_clock_khz", t.mode.pixel_clock_khz},
              {"block", t.block}};
}

Json CtaJson(const std::vector<CtaExtension>& extensions) {
  // Without CTA extensions the "cta" key becomes null instead of an object with empty lists.
  if (extensions.empty()) return nullptr;
  Json vics = Json::array(), native = Json::array(), audio = Json::array();
  Json address = nullptr, max_tmds = nullptr;
  for (const CtaExtension& cta : extensions) {
    // VICs from every video block of every extension are merged into one flat list, and duplicates
    // are kept.
    for (const CtaDataBlock& block : cta.data_blocks) {
      if (const auto* video = std::get_if<CtaVideoBlock>(&block)) {
        for (const CtaVideoBlock::Code& code : video->codes) {
          vics.push_back(code.vic);
          if (code.native) native.push_back(code.vic);
        }
      } else if (const auto* sads = std::get_if<CtaAudioBlock>(&block)) {
        for (const CtaAudioFormat& format : sads->formats) audio.push_back(format.name);
      } else if (const auto* hdmi = std::get_if<HdmiVendorBlock>(&block);
                 hdmi && address.is_null()) {
        // This branch runs only for the first HDMI vendor block across all extensions; once
        // address is set, later blocks fail the test and are skipped.
        const auto& a = hdmi->physical_address;
        char text[16];
        std::snprintf(text, sizeof text, "%x.%x.%x.%x", a[0], a[1], a[2], a[3]);
        address = text;
        // max_tmds stays null when the first HDMI block has none, even if a later block has one.
        if (hdmi->max_tmds_mhz) max_tmds = *hdmi->max_tmds_mhz;
      }
    }
  }
  // The revision is taken from the first CTA extension only.
  return Json{{"revision", extensions.front().revision},
              {"vics", vics},
              {"native_vics", native},
              {"hdmi_physical_address", address},
              {"max_tmds_mhz", max_tmds},
              {"audio_formats", audio}};
}

}  // namespace
}  // namespace nerova

nlohmann::ordered_json EdidDecodeJson(const nerova::DecodedEdid& edid) {
  using namespace nerova;
  Json json;
  // Counts complete 128-byte blocks only, as DecodeEdid recorded them.
  json["blocks"] = edid.blocks.size();
  Json checksums = Json::array();
  bool all_ok = true;
  for (const EdidBlockSummary& block : edid.blocks) {
    checksums.push_back(block.checksum_ok());
    all_ok = all_ok && block.checksum_ok();
  }
  // all_ok starts true, so an empty block list would read as passing; the extra test makes it
  // false when there are no blocks.
  json["checksums_ok"] = all_ok && !edid.blocks.empty();
  json["checksums"] = checksums;
  Json extensions = Json::array();
  for (const EdidBlockSummary& block : edid.blocks)
    if (block.index) extensions.push_back(block.name);
  json["extensions"] = extensions;

  const BaseEdid* base = edid.base ? &*edid.base : nullptr;
  // With no base block, every key filled through field becomes null, so the set of keys stays the
  // same; ordered_json keeps insertion order.
  const auto field = [&](auto value) { return base ? Json(value(*base)) : Json(nullptr); };
  json["version"] = field([](const BaseEdid& e) {
    return std::to_string(e.version) + "." + std::to_string(e.revision);
  });
  json["manufacturer"] = field([](const BaseEdid& e) { return e.manufacturer; });
  json["product_code"] = field([](const BaseEdid& e) { return e.product_code; });
  // A serial number of 0 is written as null.
  json["serial_number"] = base && base->serial_number ? Json(base->serial_number) : Json(nullptr);
  // The week is null when it is 0 or when the year is a model year.
  json["week"] = base && base->week && !base->model_year ? Json(base->week) : Json(nullptr);
  json["year"] = field([](const BaseEdid& e) { return e.year; });
  json["model_year"] = field([](const BaseEdid& e) { return e.model_year; });
  json["digital"] = field([](const BaseEdid& e) { return e.digital; });
  Json name = nullptr, serial_text = nullptr;
  if (base) {
    for (const DisplayDescriptor& d : base->descriptors) {
      // The first product name and the first serial text descriptor are used; later ones of the
      // same kind are ignored.
      if (d.kind == DisplayDescriptor::Kind::ProductName && name.is_null()) name = d.text;
      if (d.kind == DisplayDescriptor::Kind::SerialNumber && serial_text.is_null())
        serial_text = d.text;
    }
  }
  json["name"] = name;
  json["serial_text"] = serial_text;
  const std::optional<DetailedTiming> preferred = PreferredTiming(edid);
  json["preferred_timing"] = preferred ? TimingJson(*preferred) : Json(nullptr);
  Json timings = Json::array();
  // This lists every detailed timing, so the preferred timing appears here again.
  for (const DetailedTiming& t : AllDetailedTimings(edid)) timings.push_back(TimingJson(t));
  json["detailed_timings"] = timings;
  json["cta"] = CtaJson(edid.cta);
  Json warnings = Json::array();
  for (const EdidWarning& w : edid.warnings)
    warnings.push_back(
        Json{{"block", w.block < 0 ? Json(nullptr) : Json(w.block)}, {"text", w.text}});
  json["warnings"] = warnings;
  return json;
}
