// Our decoder against edid-decode on every EDID of the corpus: the fields both tell must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "edid/edid_decode.h"
#include "edid/edid_decode_json.h"
#include "tests/usb/child_process.h"

namespace nerova {
namespace {

using Json = nlohmann::ordered_json;

// The preferred timing as both sides report it. pixel_clock_khz is a whole number, so
// edid-decode's MHz figure, scaled by 1000 and rounded, compares exactly. refresh_hz is compared
// with a tolerance in the test.
struct Timing {
  int width = 0, height = 0;
  bool interlaced = false;
  double refresh_hz = 0;
  long pixel_clock_khz = 0;
};

// The fields compared, from edid-decode's text or from our JSON.
struct Fields {
  std::string version, manufacturer;
  // Stays -1 when edid-decode prints no Model line, so a missing line shows up as a mismatch.
  long product_code = -1;
  // Empty when only a year is known: either a model year or a "Made in" line without a week.
  std::optional<long> week;
  // Holds the year of manufacture or, when model_year is true, the model year; ParsePeer keeps
  // whichever matching line comes last.
  long year = 0;
  bool model_year = false;
  std::optional<std::string> name;
  std::optional<Timing> preferred;
  // One entry per block, in block order, true when the stored checksum is right.
  std::vector<bool> checksums;
  // VICs in printed order, duplicates kept, taken only from Video Data Blocks.
  std::vector<long> vics;
  std::optional<std::string> physical_address;
};

// Lists the corpus's .bin file names, sorted so the instances get a stable order. Only the file
// name is kept; the test puts the directory back.
std::vector<std::string> CorpusFiles() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(NEROVA_EDID_CORPUS))
    if (entry.path().extension() == ".bin") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Reads the whole file as raw bytes, with no size limit.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// "DTD   1:  3440x1440   59.972616 Hz  43:18    88.819 kHz    319.750000 MHz ..."
std::optional<Timing> ParseDtdLine(const std::string& line) {
  // Captures width, height, an optional "i", the refresh in Hz and the clock in MHz. Because
  // ".*\s" is greedy, the clock is the last number before " MHz". The example above gives 3440,
  // 1440, no "i", 59.972616 and 319.750000.
  static const std::regex Dtd(R"(^\s*DTD\s+1:\s+(\d+)x(\d+)(i?)\s+([\d.]+) Hz.*\s([\d.]+) MHz)");
  std::smatch m;
  // Only the line for DTD 1 matches; any other line yields no timing.
  if (!std::regex_search(line, m, Dtd)) return std::nullopt;
  // The clock goes from MHz to rounded kHz: 319.750000 MHz gives 319750.
  return Timing{std::stoi(m[1]), std::stoi(m[2]), m[3] == "i", std::stod(m[4]),
                std::lround(std::stod(m[5]) * 1000)};
}

// What `edid-decode -p -s` prints. The preferred timing is the first line of the "only Block 0"
// section; edid-decode leaves that section out when the full one begins with the same DTD.
Fields ParsePeer(const std::string& text) {
  static const std::regex Version(R"(EDID Structure Version & Revision: (\d+\.\d+))");
  static const std::regex Manufacturer(R"(^    Manufacturer: (\S+))");
  static const std::regex Model(R"(^    Model: (\d+))");
  static const std::regex MadeInWeek(R"(^    Made in: week (\d+) of (\d+))");
  static const std::regex MadeIn(R"(^    Made in: (\d+)$)");
  static const std::regex ModelYear(R"(^    Model year: (\d+))");
  static const std::regex Name(R"(^    Display Product Name: '(.*)'$)");
  // The "(should be" part appears only on a wrong checksum, so a matched group records false.
  static const std::regex Checksum(R"(^Checksum: 0x[0-9a-f]{2}( \(should be)?)");
  static const std::regex Vic(R"(^    VIC\s+(\d+):)");
  static const std::regex Address(R"(^    Source physical address: (\S+))");
  Fields f;
  std::istringstream lines(text);
  // `top`: the last line without indent ("Block 1, ...", "Preferred Video Timing ...");
  // `sub`: the last line indented by two within it; `first_in_top`: the first such line.
  std::string line, top, sub, first_in_top;
  std::optional<Timing> only_block0, with_cta;
  while (std::getline(lines, line)) {
    // An unindented line opens a new top section and clears the sub-section state, so the first
    // two-space line is found afresh for each section.
    if (!line.empty() && line[0] != ' ') top = line, sub.clear(), first_in_top.clear();
    // Exactly two spaces of indent, with the third character not a space, marks a sub-section
    // line; more deeply indented lines leave sub unchanged.
    if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ') {
      sub = line;
      if (first_in_top.empty()) first_in_top = line;
    }
    std::smatch m;
    if (std::regex_search(line, m, Version)) f.version = m[1];
    if (std::regex_search(line, m, Manufacturer)) f.manufacturer = m[1];
    if (std::regex_search(line, m, Model)) f.product_code = std::stol(m[1]);
    // A week line fills both week and year.
    if (std::regex_search(line, m, MadeInWeek)) f.week = std::stol(m[1]), f.year = std::stol(m[2]);
    if (std::regex_search(line, m, MadeIn)) f.year = std::stol(m[1]);
    // A model-year line sets the year and the flag but leaves week empty.
    if (std::regex_search(line, m, ModelYear)) f.year = std::stol(m[1]), f.model_year = true;
    // Only the first product name printed is kept.
    if (std::regex_search(line, m, Name) && !f.name) f.name = m[1];
    if (std::regex_search(line, m, Checksum)) f.checksums.push_back(!m[1].matched);
    // A VIC line counts only while the last sub-section header is the Video Data Block, so VIC
    // lines under any other header are skipped.
    if (sub == "  Video Data Block:" && std::regex_search(line, m, Vic))
      f.vics.push_back(std::stol(m[1]));
    // Only the first source physical address printed is kept.
    if (std::regex_search(line, m, Address) && !f.physical_address) f.physical_address = m[1];
    // first_in_top equals the line only on the section's first two-space line, so each section
    // yields at most one timing.
    if (line == first_in_top && top.find("if only Block 0") != std::string::npos)
      only_block0 = ParseDtdLine(line);
    if (line == first_in_top && top.find("CTA-861 Blocks are parsed") != std::string::npos)
      with_cta = ParseDtdLine(line);
  }
  // When neither section begins with a DTD 1 line, preferred stays empty and must meet a null
  // preferred_timing on our side.
  f.preferred = only_block0 ? only_block0 : with_cta;
  return f;
}

// Pulls the same fields from EdidDecodeJson's output. JSON nulls become empty optionals, and with
// a null cta object both vics and the address stay empty.
Fields FromJson(const Json& j) {
  Fields f;
  f.version = j["version"];
  f.manufacturer = j["manufacturer"];
  // Read without a null check; nlohmann throws if the value is null or not a number, which fails
  // the test.
  f.product_code = j["product_code"];
  if (!j["week"].is_null()) f.week = j["week"].get<long>();
  f.year = j["year"];
  f.model_year = j["model_year"];
  if (!j["name"].is_null()) f.name = j["name"].get<std::string>();
  if (const Json& t = j["preferred_timing"]; !t.is_null())
    f.preferred =
        Timing{t["width"], t["height"], t["interlaced"], t["refresh_hz"], t["pixel_clock_khz"]};
  f.checksums = j["checksums"].get<std::vector<bool>>();
  if (const Json& cta = j["cta"]; !cta.is_null()) {
    f.vics = cta["vics"].get<std::vector<long>>();
    if (!cta["hdmi_physical_address"].is_null())
      f.physical_address = cta["hdmi_physical_address"].get<std::string>();
  }
  return f;
}

class EdidDecodePeerTest : public testing::TestWithParam<std::string> {};

TEST_P(EdidDecodePeerTest, AgreesWithEdidDecode) {
  // An empty program path skips each instance instead of failing it.
  if (std::string(NEROVA_EDID_DECODE_PROGRAM).empty()) GTEST_SKIP() << "edid-decode not found";
  const std::string path = std::string(NEROVA_EDID_CORPUS) + "/" + GetParam();
  // Runs edid-decode on the same file the decoder reads below, so both describe identical bytes.
  const Finished peer = RunToEnd({NEROVA_EDID_DECODE_PROGRAM, "-p", "-s", path}, {}, 10000);
  // Without a status the program did not finish, and its partial output is not compared.
  ASSERT_TRUE(peer.status.has_value()) << "edid-decode did not end";
  const Fields theirs = ParsePeer(peer.output);
  // Our side goes through EdidDecodeJson and FromJson, so the JSON layer is compared as well.
  const Fields ours = FromJson(EdidDecodeJson(DecodeEdid(ReadFile(path))));

  EXPECT_EQ(ours.version, theirs.version);
  EXPECT_EQ(ours.manufacturer, theirs.manufacturer);
  EXPECT_EQ(ours.product_code, theirs.product_code);
  EXPECT_EQ(ours.week, theirs.week);
  EXPECT_EQ(ours.year, theirs.year);
  EXPECT_EQ(ours.model_year, theirs.model_year);
  EXPECT_EQ(ours.name, theirs.name);
  // ASSERT rather than EXPECT, since the field checks below dereference both optionals.
  ASSERT_EQ(ours.preferred.has_value(), theirs.preferred.has_value());
  if (ours.preferred) {
    EXPECT_EQ(ours.preferred->width, theirs.preferred->width);
    EXPECT_EQ(ours.preferred->height, theirs.preferred->height);
    EXPECT_EQ(ours.preferred->interlaced, theirs.preferred->interlaced);
    // edid-decode prints the refresh to six decimals, so 0.001 absorbs rounding on either side.
    EXPECT_NEAR(ours.preferred->refresh_hz, theirs.preferred->refresh_hz, 0.001);
    EXPECT_EQ(ours.preferred->pixel_clock_khz, theirs.preferred->pixel_clock_khz);
  }
  EXPECT_EQ(ours.checksums, theirs.checksums);
  EXPECT_EQ(ours.vics, theirs.vics);
  EXPECT_EQ(ours.physical_address, theirs.physical_address);
}

// Each corpus file becomes one instance, named after the part of its file name before the first
// dot: "abc.bin" gives "edid_abc".
INSTANTIATE_TEST_SUITE_P(Corpus, EdidDecodePeerTest, testing::ValuesIn(CorpusFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return "edid_" + info.param.substr(0, info.param.find('.'));
                         });

}  // namespace
}  // namespace nerova
