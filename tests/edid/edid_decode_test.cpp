// The EDID decoder on hand-made EDIDs: what it decodes, and the warnings it gives for broken
// ones without reading past the bytes given.
#include "edid/edid_decode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "edid/edid_checksum.h"
#include "edid/edid_decode_json.h"

namespace nerova {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::ordered_json;

// Steps through the buffer in EdidHalfSize strides. For each stride that fits whole, it stores
// EdidBlockChecksum of that stride at offset FirstChecksumByte within it. A trailing piece shorter
// than a stride keeps its bytes, so cut-short EDIDs stay cut short.
void FixChecksums(Bytes& edid) {
  for (std::size_t at = 0; at + EdidHalfSize <= edid.size(); at += EdidHalfSize)
    edid[at + FirstChecksumByte] = EdidBlockChecksum(edid.data() + at);
}

// 1920x1080 at 60 Hz, 148.5 MHz, 600 mm x 340 mm, digital separate sync.
void PutTiming1080p(Bytes& edid, std::size_t at) {
  const std::uint8_t dtd[18] = {0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58,
                                0x2C, 0x45, 0x00, 0x58, 0x54, 0x21, 0x00, 0x00, 0x1E};
  // Overwrites 18 bytes starting at `at`; the caller must leave that much room.
  std::copy(std::begin(dtd), std::end(dtd), edid.begin() + at);
}

// A base block of manufacturer NRV, product 0x1234, week 10 of 2020, EDID 1.3, a 1080p
// preferred timing, the name "NEROVA TEST" and no extension.
Bytes BaseBlock() {
  // Zero-filled, so every byte the code below does not set reads as 0.
  Bytes e(128, 0);
  const std::uint8_t head[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x3A,
                               0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00, 10,   30,
                               1,    3,    0x80, 60,   34,   120,  0x0A};
  std::copy(std::begin(head), std::end(head), e.begin());
  for (std::size_t at = 0x26; at < 0x36; ++at) e[at] = 0x01;  // no standard timings
  PutTiming1080p(e, 0x36);
  // The 13 text bytes of the descriptor: the name, a line feed ending it and one space of padding,
  // 11 + 1 + 1.
  const std::string name = "NEROVA TEST\n ";
  // Byte 3 of the descriptor at 0x48 is its tag; 0xFC is the EDID display product name tag.
  e[0x48 + 3] = 0xFC;
  std::copy(name.begin(), name.end(), e.begin() + 0x48 + 5);
  e[0x5A + 3] = 0x10;  // dummy
  // The fourth descriptor gets the same tag as the third, so every descriptor slot after the
  // timing is filled.
  e[0x6C + 3] = 0x10;
  // Runs last, after every byte is in place.
  FixChecksums(e);
  return e;
}

// A CTA-861 revision 3 extension: the data blocks, then one 1080p detailed timing.
Bytes CtaBlock(const Bytes& data_blocks) {
  // Returns the block without a checksum; WithExtension writes one once the block is appended.
  Bytes c(128, 0);
  c[0] = 0x02;
  c[1] = 3;
  // The offset of the detailed timing is the 4 header bytes plus the data blocks, e.g. 4 + 16 = 20
  // for cta_full. The timing's 18 bytes must still fit, so data_blocks may hold at most 128 - 4 -
  // 18 = 106 bytes.
  c[2] = static_cast<std::uint8_t>(4 + data_blocks.size());
  c[3] = 0xC1;  // underscan, basic audio, one native DTD
  std::copy(data_blocks.begin(), data_blocks.end(), c.begin() + 4);
  // Places the timing right after the data blocks, at the offset just written.
  PutTiming1080p(c, c[2]);
  return c;
}

// Sets byte 126, the extension count, to one, appends the block and recomputes both checksums. The
// count and checksums therefore agree unless a case changes them afterwards.
Bytes WithExtension(Bytes extension) {
  Bytes e = BaseBlock();
  e[126] = 1;
  e.insert(e.end(), extension.begin(), extension.end());
  FixChecksums(e);
  return e;
}

// What a case expects at a JSON pointer that leads nowhere.
const Json Absent = "(absent)";

// One hand-made EDID, the values its JSON must hold and the warning it must give.
struct Case {
  const char* name;
  Bytes edid;
  std::vector<std::pair<const char*, Json>> expect;  // JSON pointer, value
  const char* warning;                               // part of a warning, or "" for none
};

// gtest calls this to name a failing parameter, so messages show the case name rather than its
// bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> Cases() {
  // Works on a copy and recomputes checksums after the change unless fix is false. Cases about bad
  // checksums or cut sizes pass false so the damage stays.
  const auto changed = [](Bytes e, std::function<void(Bytes&)> change, bool fix = true) {
    change(e);
    if (fix) FixChecksums(e);
    return e;
  };
  const Bytes cta_full = {
      0x43, 0x90, 0x04, 0xFF,                          // video: VIC 16 native, VIC 4, reserved 255
      0x23, 0x09, 0x07, 0x07,                          // audio: LPCM 2 channels
      0x67, 0x03, 0x0C, 0x00, 0x12, 0x34, 0x00, 0x3C,  // HDMI 1.2.3.4, 300 MHz
  };
  // The cases cover a whole base block, inputs cut short, announced and actual extension counts
  // that differ, bad bytes in single fields, and CTA extensions with sound and broken layouts.
  return {
      {"valid base block",
       BaseBlock(),
       {{"/blocks", 1},
        {"/checksums", {true}},
        {"/checksums_ok", true},
        {"/manufacturer", "NRV"},
        {"/product_code", 0x1234},
        {"/serial_number", nullptr},
        {"/week", 10},
        {"/year", 2020},
        {"/version", "1.3"},
        {"/digital", true},
        {"/name", "NEROVA TEST"},
        {"/preferred_timing/width", 1920},
        {"/preferred_timing/height", 1080},
        {"/preferred_timing/refresh_hz", 60.0},
        {"/preferred_timing/pixel_clock_khz", 148500},
        {"/cta", nullptr}},
       ""},
      {"shorter than a block",
       changed(
           BaseBlock(), [](Bytes& e) { e.resize(100); }, false),
       {{"/blocks", 0},
        {"/checksums_ok", false},
        {"/manufacturer", nullptr},
        {"/preferred_timing", nullptr},
        {"/detailed_timings", Json::array()}},
       "less than one block"},
      {"extension cut short",
       [&] {
         Bytes e = WithExtension(CtaBlock(cta_full));
         // Keeps 200 bytes: the whole base block and 72 bytes of the extension, so the announced
         // block is not whole.
         e.resize(200);
         return e;
       }(),
       {{"/blocks", 1}, {"/cta", nullptr}},
       "do not make a whole block"},
      {"128 bytes announcing an extension",
       changed(BaseBlock(), [](Bytes& e) { e[126] = 1; }),
       {{"/blocks", 1}, {"/checksums_ok", true}},
       "announces 1 extension blocks; 0 follow"},
      {"extension not announced",
       changed(WithExtension(CtaBlock({})), [](Bytes& e) { e[126] = 0; }),
       {{"/blocks", 2}, {"/cta/vics", Json::array()}},
       "announces 0 extension blocks; 1 follow"},
      {"bad checksum",
       changed(
           BaseBlock(), [](Bytes& e) { e[127] ^= 0xFF; }, false),
       {{"/checksums", {false}}, {"/checksums_ok", false}, {"/manufacturer", "NRV"}},
       "should be"},
      {"name with a byte outside ASCII",
       changed(BaseBlock(), [](Bytes& e) { e[0x48 + 11] = 0xE9; }),
       {{"/name", "NEROVA?TEST"}},
       "outside printable ASCII"},
      {"model year",
       changed(BaseBlock(), [](Bytes& e) { e[16] = 0xFF; }),
       {{"/week", nullptr}, {"/year", 2020}, {"/model_year", true}},
       ""},
      {"manufacturer letter out of range",
       changed(BaseBlock(), [](Bytes& e) { e[8] = 0x00; }),
       {{"/manufacturer", "?BV"}},
       "is not A-Z"},
      {"interlaced detailed timing",  // 1920x540 per field, 74.25 MHz, 22 blank lines per field
       changed(BaseBlock(),
               [](Bytes& e) {
                 const std::uint8_t dtd[] = {0x01, 0x1D, 0x80, 0x18, 0x71, 0x1C, 0x16, 0x20, 0x58,
                                             0x2C, 0x25, 0x00, 0x58, 0x54, 0x21, 0x00, 0x00, 0x9E};
                 // Replaces the preferred timing in the first descriptor slot, at 0x36.
                 std::copy(std::begin(dtd), std::end(dtd), e.begin() + 0x36);
               }),
       {{"/preferred_timing/width", 1920},
        {"/preferred_timing/height", 1080},
        {"/preferred_timing/interlaced", true},
        {"/preferred_timing/refresh_hz", 60.0},
        {"/preferred_timing/pixel_clock_khz", 74250}},
       ""},
      {"detailed timing without active pixels",
       changed(BaseBlock(), [](Bytes& e) { e[0x36 + 2] = 0, e[0x36 + 4] &= 0x0F; }),
       {{"/preferred_timing/width", 0}, {"/preferred_timing/refresh_hz", 0.0}},
       "no active pixels"},
      {"porch and sync beyond the blanking",
       changed(BaseBlock(), [](Bytes& e) { e[0x36 + 3] = 0x10, e[0x36 + 4] &= 0xF0; }),
       {{"/preferred_timing/width", 1920}},
       "exceed the blanking"},
      {"range limits upside down",
       changed(BaseBlock(),
               [](Bytes& e) {
                 const std::uint8_t limits[] = {0xFD, 0x00, 75, 50, 30, 80, 17, 0x00};
                 // Overwrites the third descriptor from its tag byte onward, leaving the name
                 // descriptor before it untouched.
                 std::copy(std::begin(limits), std::end(limits), e.begin() + 0x5A + 3);
               }),
       {{"/name", "NEROVA TEST"}},
       "a minimum is above its maximum"},
      {"non-CTA extension",
       WithExtension(changed(Bytes(128, 0), [](Bytes& e) { e[0] = 0x70; })),
       {{"/blocks", 2},
        {"/checksums", {true, true}},
        {"/extensions", {"DisplayID Extension Block"}},
        {"/cta", nullptr},
        {"/detailed_timings/0/block", 0}},
       ""},
      {"CTA data blocks and timings",
       WithExtension(CtaBlock(cta_full)),
       {{"/cta/revision", 3},
        {"/cta/vics", {16, 4}},
        {"/cta/native_vics", {16}},
        {"/cta/hdmi_physical_address", "1.2.3.4"},
        {"/cta/max_tmds_mhz", 300},
        {"/cta/audio_formats", {"Linear PCM"}},
        {"/detailed_timings/1/block", 1},
        {"/detailed_timings/1/width", 1920}},
       "reserved short video descriptor 255"},
      {"CTA timing offset inside the header",
       WithExtension(changed(CtaBlock(cta_full), [](Bytes& c) { c[2] = 2; })),
       {{"/cta/vics", Json::array()},
        {"/detailed_timings/0/block", 0},
        {"/detailed_timings/1", Absent}},
       "offset 2 is not 4-127"},
      {"CTA data block past the timing offset",
       WithExtension(changed(CtaBlock(cta_full), [](Bytes& c) { c[4] = 0x5F; })),
       {{"/cta/vics", Json::array()}, {"/detailed_timings/1/width", 1920}},
       "runs past the detailed timing offset"},
      {"short HDMI vendor block",
       WithExtension(CtaBlock({0x64, 0x03, 0x0C, 0x00, 0x10})),
       {{"/cta/hdmi_physical_address", "0.0.0.0"}, {"/cta/max_tmds_mhz", nullptr}},
       "no physical address"},
  };
}

class EdidDecodeCaseTest : public testing::TestWithParam<Case> {};

TEST_P(EdidDecodeCaseTest, DecodesWithWarnings) {
  const Case& c = GetParam();
  // Decodes and converts to JSON once; each expectation then reads from that JSON.
  const Json json = EdidDecodeJson(DecodeEdid(c.edid));
  EXPECT_NO_THROW(json.dump());  // strings must be valid UTF-8
  for (const auto& [pointer, value] : c.expect) {
    // json.value with a pointer gives Absent when the path leads nowhere, so a missing member is
    // told apart from one that is null.
    EXPECT_EQ(json.value(Json::json_pointer(pointer), Absent), value) << pointer;
  }
  std::string warnings;
  // Joins every warning's text, one per line, so a case can search all of them at once.
  for (const Json& w : json["warnings"]) warnings += w["text"].get<std::string>() + "\n";
  // A non-empty warning only has to appear somewhere in the joined text; an empty one demands no
  // warnings at all.
  if (*c.warning)
    EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
  else
    EXPECT_EQ(warnings, "");
}

// Test names come from case names, with each non-alphanumeric character replaced by an underscore:
// "bad checksum" becomes "bad_checksum". No two cases may end up with the same name.
INSTANTIATE_TEST_SUITE_P(HandMade, EdidDecodeCaseTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Reads a corpus file in binary mode; the test that uses it checks the size before relying on it.
Bytes CorpusFile(const char* name) {
  std::ifstream in(std::string(NEROVA_EDID_CORPUS) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every prefix of a two-block EDID, each in a buffer of exactly its size so that a sanitizer
// build sees any read past it.
TEST(EdidDecodeTest, EveryPrefixDecodesItsWholeBlocks) {
  const Bytes full = CorpusFile("000e59d399ee.bin");
  // Exactly two blocks, so the loop below ends at 256 bytes with both blocks whole.
  ASSERT_EQ(full.size(), 256u);
  for (std::size_t size = 0; size <= full.size(); ++size) {
    // A fresh vector for each size, so the decoder is handed only those bytes.
    const Bytes prefix(full.begin(), full.begin() + size);
    const DecodedEdid edid = DecodeEdid(prefix);
    // Only whole blocks are decoded: 200 bytes give 1 and 127 give 0.
    EXPECT_EQ(edid.blocks.size(), size / 128) << size;
    // Only the full 256 bytes may pass without warnings; every shorter prefix, down to zero bytes,
    // must warn.
    EXPECT_EQ(edid.warnings.empty(), size == 256) << size;
    // The report must not be empty, even for no bytes.
    EXPECT_FALSE(EdidDecodeReport(edid).empty());
  }
}

// A standard timing names a DMT timing only through the DMT's own code: 1024x768 "72 Hz" is the
// 70 Hz DMT, and 1024x768 at 120 Hz (reduced blanking only) has no code.
TEST(EdidDecodeTest, StandardTimingsNameTheDmtOfTheirCode) {
  // The two bytes of one standard timing and what they must decode to; a dmt_id of 0 means no DMT
  // code.
  struct Row {
    std::uint8_t first, second;
    int width, height, refresh_hz, dmt_id;
  };
  const Row rows[] = {{0x61, 0x4C, 1024, 768, 72, 0x11},
                      {0x61, 0x7C, 1024, 768, 120, 0},
                      {0xD1, 0xC0, 1920, 1080, 60, 0x52},
                      {0x81, 0x00, 1280, 800, 60, 0x1C},
                      {0xA9, 0xC0, 1600, 900, 60, 0x53}};
  Bytes edid = BaseBlock();
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Standard timings start at 0x26, two bytes each. The five rows fill five slots, and the other
    // three keep BaseBlock's 0x01 filler. The size check below requires that filler to decode to
    // nothing.
    edid[0x26 + 2 * i] = rows[i].first;
    edid[0x27 + 2 * i] = rows[i].second;
  }
  // The slots changed, so the checksum must be rewritten.
  FixChecksums(edid);
  // base is dereferenced without a check; this checksummed base block is expected to give one.
  const std::vector<StandardTiming> standard = DecodeEdid(edid).base->standard;
  ASSERT_EQ(standard.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(standard[i].width, rows[i].width) << i;
    EXPECT_EQ(standard[i].height, rows[i].height) << i;
    EXPECT_EQ(standard[i].refresh_hz, rows[i].refresh_hz) << i;
    EXPECT_EQ(standard[i].dmt_id, rows[i].dmt_id) << i;
    // A DMT is attached exactly when a code was found.
    EXPECT_EQ(standard[i].dmt.has_value(), rows[i].dmt_id != 0) << i;
  }
}

// The report of the two-block corpus EDID must name each block, the identity fields, DTD 1 and DTD
// 6, a VIC, the physical address and a checksum.
TEST(EdidDecodeTest, ReportHasASectionPerBlockAndEachTiming) {
  const std::string report = EdidDecodeReport(DecodeEdid(CorpusFile("000e59d399ee.bin")));
  for (const char* part :
       {"Block 0, Base EDID:\n", "Block 1, CTA-861 Extension Block:\n", "Manufacturer: SAM\n",
        "Made in: week 11 of 2021\n", "DTD 1: 3440x1440     59.973 Hz   319.750 MHz",
        "DTD 6: 3440x1440     74.983 Hz   402.750 MHz",
        "VIC  16: 1920x1080     60.000 Hz   148.500 MHz  16:9 (native)",
        "Source physical address: 2.0.0.0\n", "Checksum: 0x60\n"})
    EXPECT_NE(report.find(part), std::string::npos) << part;
  // This file decodes without warnings, as the prefix test also requires at 256 bytes, so no
  // warnings section is printed.
  EXPECT_EQ(report.find("Warnings:"), std::string::npos);
}

TEST(EdidDecodeTest, ReportTellsWarningsWithTheirBlock) {
  Bytes edid = BaseBlock();
  // Flips the lowest bit of the stored checksum without fixing it, so block 0 fails its checksum.
  edid[127] ^= 1;
  const std::string report = EdidDecodeReport(DecodeEdid(edid));
  EXPECT_NE(report.find("Checksum: 0x"), std::string::npos);
  // The warning is listed under the block it belongs to.
  EXPECT_NE(report.find("Warnings:\n  Block 0: Checksum 0x"), std::string::npos) << report;
}

}  // namespace
}  // namespace nerova
