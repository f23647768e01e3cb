/*
 * Checks the pieces of the HEX parser: HexPairValue decodes digit pairs, and ParseHexImage decides
 * whether a text parses and where it writes. The cases cover the accepted address window, the
 * record types, checksums, line ends and cut-off texts. Each parse runs on an exact-size copy of
 * the text, so a read past its end can be caught.
 */
#include "fwupdate/image/parse_hex_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "hex_records.h"

namespace nerova {
namespace {

using testing::DataRecord;
using testing::EndRecord;
using testing::HexRecord;

TEST(HexPairValue, DecodesCapitalHexAndCountsEverythingElseAsZero) {
  struct Case {
    char high, low;
    std::uint8_t value;
  };
  // Only '0'-'9' and 'A'-'F' count: "9a" gives 0x90 and "fF" gives 0x0F, since a lower-case digit
  // counts as zero.
  const Case cases[] = {
      {'0', '0', 0x00}, {'F', 'F', 0xFF}, {'A', '5', 0xA5}, {'9', '0', 0x90},
      {'9', 'a', 0x90}, {'f', 'F', 0x0F}, {'G', '1', 0x01}, {'\0', '\0', 0x00},
      {':', '\n', 0x00},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexPairValue(c.high, c.low), c.value) << c.high << c.low;
  }
}

// All 0xFF bytes and no used pages, the state the loader parses into.
std::unique_ptr<FirmwareImage> BlankImage() {
  auto image = std::make_unique<FirmwareImage>();
  std::fill(std::begin(image->Data), std::end(image->Data), 0xFF);
  std::fill(std::begin(image->PageUsed), std::end(image->PageUsed), 0);
  return image;
}

// Parses a copy sized exactly to the text, so any read past it is caught.
bool Parse(const std::string& text, FirmwareImage& image) {
  // The vector holds no terminating NUL, unlike the string's own buffer.
  const std::vector<char> copy(text.begin(), text.end());
  return ParseHexImage(copy, image);
}

struct ParseCase {
  const char* name;
  std::string text;
  bool parses;
  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

class ParseHexImageCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseHexImageCases, ParsesOrFailsAsTheRecordsSay) {
  auto image = BlankImage();
  EXPECT_EQ(Parse(GetParam().text, *image), GetParam().parses);
}

const std::string Data1200 = DataRecord(0x1200, {0x12, 0x34});

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseHexImageCases,
    ::testing::Values(
        ParseCase{"DataThenEnd", Data1200 + "\n" + EndRecord + "\n", true},
        ParseCase{"LastRecordWithoutLineEnd", Data1200 + "\n" + EndRecord, true},
        ParseCase{"DataWithoutEndRecord", Data1200 + "\n", true},
        ParseCase{"AnyOneLineEndCharacter", Data1200 + "\r" + EndRecord, true},
        ParseCase{"CrLfFailsAtTheSecondRecord", Data1200 + "\r\n" + EndRecord + "\r\n", false},
        // The header of an unknown type ends exactly at N: its fields are never read.
        ParseCase{"HeaderEndingAtN", Data1200 + "\n:10FFFF05", true},
        ParseCase{"EndRecordWithWrongChecksum", Data1200 + "\n:00000001AB\n", true},
        ParseCase{"TextAfterEndRecordIgnored", EndRecord + "\nnot hex at all", true},
        ParseCase{"FirstAndLastWindowAddresses",
                  DataRecord(0x1200, {1}) + "\n" + DataRecord(0xFBFF, {2}) + "\n", true},
        ParseCase{"ByteAt11FF", DataRecord(0x11FF, {1}) + "\n", false},
        ParseCase{"ByteAtFC00", DataRecord(0xFC00, {1}) + "\n", false},
        ParseCase{"RecordRunningOutOfTheWindow", DataRecord(0xFBFF, {1, 2}) + "\n", false},
        ParseCase{"AddressDoesNotWrap", DataRecord(0xFFFF, {1, 2}) + "\n", false},
        ParseCase{"ExtendedSegmentAddress", HexRecord(0x02, 0, {0x10, 0x00}) + "\n", false},
        ParseCase{"ExtendedLinearAddress", HexRecord(0x04, 0, {0x00, 0x00}) + "\n", false},
        ParseCase{"StartSegmentAddress", HexRecord(0x03, 0, {0, 0, 0, 0}) + "\n", false},
        // "ab" counts 0x00, so the checksum of the bytes 01 12 00 00 00 is 0xED.
        ParseCase{"LowerCaseDigitsCountZero", ":01120000abED\n", true},
        ParseCase{"WrongDataChecksum", ":0212000012340F\n", false},
        ParseCase{"MissingColon", "0" + Data1200.substr(1) + "\n", false},
        ParseCase{"EmptyText", "", false},
        // Records whose fields run past the N characters.
        ParseCase{"HeaderCutShort", Data1200 + "\n:0000000", false},
        ParseCase{"ByteCountLargerThanWhatRemains", ":10120000AABB", false},
        ParseCase{"ChecksumMissing", ":01120000AA", false},
        ParseCase{"ChecksumCutInHalf", ":01120000AA5", false}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(ParseHexImage, StoresBytesAtTheirAddressesAndFlagsTheirPages) {
  auto image = BlankImage();
  // 0x13FE to 0x1400 crosses from page 9, which starts at 0x1200, into page 10, which starts at
  // 0x1400. 0xFBFF is the last byte of page 125.
  ASSERT_TRUE(Parse(DataRecord(0x13FE, {0xA1, 0xB2, 0xC3}) + "\n" +
                        DataRecord(0xFBFF, {0x00}) + "\n" + EndRecord + "\n",
                    *image));
  EXPECT_EQ(image->Data[0x13FD], 0xFF);
  EXPECT_EQ(image->Data[0x13FE], 0xA1);
  EXPECT_EQ(image->Data[0x13FF], 0xB2);
  EXPECT_EQ(image->Data[0x1400], 0xC3);
  EXPECT_EQ(image->Data[0x1401], 0xFF);
  EXPECT_EQ(image->Data[0xFBFF], 0x00);
  for (unsigned page = 0; page < ImagePages; ++page) {
    const bool used = page == 9 || page == 10 || page == 125;
    EXPECT_EQ(image->PageUsed[page], used ? 1 : 0) << "page " << page;
  }
}

TEST(ParseHexImage, KeepsBytesReadBeforeAFailure) {
  auto image = BlankImage();
  // Checksum 0x00 is wrong (0xA6 is right); the bytes are stored as they are read.
  EXPECT_FALSE(Parse(":02120000123400\n", *image));
  EXPECT_EQ(image->Data[0x1200], 0x12);
  EXPECT_EQ(image->Data[0x1201], 0x34);
  EXPECT_EQ(image->PageUsed[9], 1);
}

TEST(ParseHexImage, EveryCutOfATextFailsInsideARecordAndNeverReadsPastIt) {
  const std::string first = DataRecord(0x1200, {1, 2, 3, 4, 5, 6, 7, 8});
  const std::string second = DataRecord(0x1FF0, {9, 10});
  const std::string text = first + "\n" + second + "\n" + EndRecord + "\n";
  const std::size_t secondAt = first.size() + 1;
  const std::size_t endAt = secondAt + second.size() + 1;
  // A cut parses right after a header, right after a whole record (with or without its
  // line end), and anywhere once the end-of-file record's header is complete.
  const auto parses = [&](std::size_t n) {
    for (std::size_t at : {std::size_t{0}, secondAt}) {
      const std::size_t length = at == 0 ? first.size() : second.size();
      if (n == at + 9 || n == at + length || n == at + length + 1) return true;
    }
    return n >= endAt + 9;
  };
  // One image serves every cut, since only the parse result is checked.
  auto image = BlankImage();
  for (std::size_t n = 0; n <= text.size(); ++n) {
    EXPECT_EQ(Parse(text.substr(0, n), *image), parses(n)) << "cut at " << n;
  }
}

}  // namespace
}  // namespace nerova
