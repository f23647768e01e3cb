/*
 * Checks MakeStoredImageSource, which turns plain HEX text into generated source that carries the
 * stored text and its length N. CarriedFrom reads the literal and N back out of that source, and
 * the result is loaded as the updaters would load it. Refusals must leave the source empty and
 * start with the expected explanation.
 */
#include "fwupdate/image/stored_image_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fwupdate/image/load_firmware_image.h"
#include "fwupdate/update_context.h"
#include "hex_records.h"
#include "platform/recording_alerts.h"

namespace nerova {
namespace {

using testing::DataRecord;
using testing::EndRecord;

// Data on pages 9 and `lastPage`, the identity at 507 of `lastPage`, lines ending in `end`.
std::string PlainImage(unsigned lastPage, std::uint8_t deviceCode, const std::string& end) {
  // Three data records: page 9, the first byte of lastPage, and the identity at 507 of lastPage,
  // then the end record.
  return DataRecord(9 * 512, {0x5A}) + end + DataRecord(lastPage * 512, {0x11}) + end +
         DataRecord(lastPage * 512 + 507, {deviceCode, 0x02, 0x01}) + end + EndRecord + end;
}

// The stored text and N of a generated source, its string literal unescaped.
CarriedImage CarriedFrom(const std::string& source, std::string& text) {
  // The text is an out parameter because the returned CarriedImage points into it, so the caller
  // must keep it alive and unchanged.
  text.clear();
  const std::size_t start = source.find("StoredText[] =");
  // Every quoted piece between the marker and the next ';' is joined, as adjacent string literals
  // are.
  for (std::size_t i = source.find('"', start); i < source.find(';', start); ++i) {
    if (source[i] != '"') continue;
    for (++i; source[i] != '"'; ++i) {
      if (source[i] != '\\') {
        text += source[i];
        continue;
      }
      // Only two escapes are undone: a backslash then 'r' becomes CR, and a backslash then
      // anything else becomes LF.
      text += source[++i] == 'r' ? '\r' : '\n';
    }
  }
  // The length is the number right after "{StoredText, ", which is 13 characters long.
  const std::size_t n = source.find("{StoredText, ") + 13;
  return {text.c_str(), std::stoul(source.substr(n))};
}

TEST(StoredImageSource, CrLfLineEndsAreCarriedAsLfAndLoad) {
  const std::string lf = PlainImage(124, 0x84, "\n");
  for (const std::string& end : {std::string("\n"), std::string("\r\n")}) {
    const StoredImageSource made = MakeStoredImageSource(PlainImage(124, 0x84, end), "", "Image");
    ASSERT_EQ(made.refusal, "") << end.size();
    std::string stored;
    const CarriedImage carried = CarriedFrom(made.source, stored);
    // With CR LF input, N is the length of the LF form, since each CR is dropped.
    EXPECT_EQ(carried.length, lf.size());
    EXPECT_EQ(stored, testing::StoredForm(lf));
    EXPECT_NE(made.source.find("const CarriedImage Image{"), std::string::npos);

    UpdateOk = 1;
    RecordingAlerts alerts;
    const auto image = std::make_unique<FirmwareImage>();
    LoadFirmwareImage(carried, 0x84, *image, alerts);
    EXPECT_TRUE(alerts.Boxes().empty()) << end.size();
    EXPECT_EQ(UpdateOk, 1);
  }
}

TEST(StoredImageSource, TrailingCharactersFollowTheNCharacters) {
  const std::string plain = PlainImage(29, 0x81, "\r\n");
  const StoredImageSource made = MakeStoredImageSource(plain, ":00", "Image");
  std::string stored;
  const CarriedImage carried = CarriedFrom(made.source, stored);
  EXPECT_EQ(stored, testing::StoredForm(PlainImage(29, 0x81, "\n") + ":00"));
  // The trailing ":00" is stored after the N characters, so N is three short of the stored size.
  EXPECT_EQ(carried.length, stored.size() - 3);
}

TEST(StoredImageSource, RefusesWhatTheUpdatersWouldRefuse) {
  struct Case {
    const char* name;
    std::string plain;
    std::string refusal;  // its start
  };
  std::string badChecksum = PlainImage(124, 0x84, "\n");
  // Character 11 is the first checksum digit of the page 9 record. 01+12+00+00+5A is 0x6D, so the
  // checksum is 93, and the '9' becomes '0'.
  badChecksum[11] = badChecksum[11] == '0' ? '1' : '0';
  const Case cases[] = {
      {"not Intel HEX text", PlainImage(124, 0x84, "\n") + "x",
       "character " + std::to_string(PlainImage(124, 0x84, "\n").size()) + " (after CR LF"},
      {"wrong checksum", badChecksum, "not Intel HEX the updaters can read"},
      {"lone line ends doubled", PlainImage(124, 0x84, "\n\n"),
       "not Intel HEX the updaters can read"},
      {"data past the device's last page", PlainImage(124, 0x83, "\n"),
       "its data ends on page 124, but device code 0x83 ends on page 62; the updaters would "
       "say \"The device specified by this hex file is not supported by this bootloader!\""},
      {"no device's last page", PlainImage(100, 0x84, "\n"),
       "its data ends on page 100, which is no device's last page (29, 62 or 124)"},
      {"unknown device code", PlainImage(124, 0x85, "\n"),
       "its device code (byte 507 of page 124) is 0x85, not 0x81 to 0x84; the updaters would "
       "say \"The selected hex file has a device code"},
  };
  for (const Case& c : cases) {
    const StoredImageSource made = MakeStoredImageSource(c.plain, "", "Image");
    EXPECT_EQ(made.refusal.substr(0, c.refusal.size()), c.refusal) << c.name;
    EXPECT_EQ(made.source, "") << c.name;
  }
}

}  // namespace
}  // namespace nerova
