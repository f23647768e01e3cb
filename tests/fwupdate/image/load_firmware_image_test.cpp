/*
 * Drives LoadFirmwareImage with small generated images that have been put through StoredForm. It
 * checks which warning it shows, what it does to the global UpdateOk, and what it leaves in the
 * FirmwareImage. Refusals are a table of cases; the accepted loads check the identity fields and
 * the stored bytes. Every test sets UpdateOk before loading, because that flag is shared by every
 * load.
 */
#include "fwupdate/image/load_firmware_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fwupdate/update_context.h"
#include "hex_records.h"
#include "platform/recording_alerts.h"

namespace nerova {
namespace {

using testing::DataRecord;
using testing::EndRecord;

// The exact texts the loader shows for each kind of refusal; a parse failure of the text is
// reported with the first one.
constexpr const char* InputFileNotFound = "input file not found";
constexpr const char* NotSupported =
    "The device specified by this hex file is not supported by this bootloader!";
constexpr const char* NotRecognized =
    "The selected hex file has a device code that is not recognized by this bootloader "
    "software!";
constexpr const char* DoesNotMatch =
    "The device code in the hex file does not match the selected device!";

// Plain text of an image with one data byte in each page of `pages` and, when
// `identityPage` is not 0, the device code and version at 507 to 509 of that page.
std::string ImageText(std::vector<unsigned> pages, unsigned identityPage,
                      std::uint8_t deviceCode, std::uint8_t high = 0x02,
                      std::uint8_t low = 0x01) {
  std::string text;
  // Each listed page gets one byte, 0x5A, at its first address.
  for (unsigned page : pages) text += DataRecord(page * 512, {0x5A}) + "\n";
  if (identityPage != 0) {
    // For example, page 124 puts the three identity bytes at 124 * 512 + 507, which is 63995.
    text += DataRecord(identityPage * 512 + 507, {deviceCode, high, low}) + "\n";
  }
  return text + EndRecord + "\n";
}

class LoadFirmwareImageTest : public ::testing::Test {
 protected:
  void SetUp() override { UpdateOk = 1; }

  void Load(const std::string& plain, std::uint8_t deviceCode) {
    // The stored text is kept in the fixture because the CarriedImage below points into it for the
    // whole load.
    stored_ = testing::StoredForm(plain);
    LoadFirmwareImage(CarriedImage{stored_.c_str(), stored_.size()}, deviceCode, *image_,
                      alerts_);
  }

  std::string stored_;
  std::unique_ptr<FirmwareImage> image_ = std::make_unique<FirmwareImage>();
  RecordingAlerts alerts_;
};

struct RefusedCase {
  const char* name;
  std::string plain;
  std::uint8_t deviceCode;
  const char* message;
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class LoadFirmwareImageRefuses : public LoadFirmwareImageTest,
                                 public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(LoadFirmwareImageRefuses, ShowsItsMessageAndClearsUpdateOk) {
  Load(GetParam().plain, GetParam().deviceCode);
  // A refusal must give exactly one warning box, with the case's message and " " as its second
  // text.
  EXPECT_EQ(alerts_.Boxes(), (std::vector<RecordingAlerts::Box>{
                                 {RecordingAlerts::Kind::Warning, GetParam().message, " "}}));
  EXPECT_EQ(UpdateOk, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Images, LoadFirmwareImageRefuses,
    ::testing::Values(
        RefusedCase{"DataBelowTheWindow", DataRecord(0x11FF, {1}) + "\n" + EndRecord, 0x84,
                    InputFileNotFound},
        RefusedCase{"DataAboveTheWindow",
                    DataRecord(0xFC00, {1}) + "\n" + ImageText({9}, 124, 0x84), 0x84,
                    InputFileNotFound},
        RefusedCase{"RecordsSeparatedByCrLf", DataRecord(0x1200, {1}) + "\r\n" + EndRecord,
                    0x84, InputFileNotFound},
        RefusedCase{"NoPageUsed", EndRecord + "\n", 0x84, NotSupported},
        RefusedCase{"LastUsedPage28", ImageText({9, 20}, 28, 0x81), 0x81, NotSupported},
        RefusedCase{"LastUsedPage125", ImageText({9}, 125, 0x84), 0x84, NotSupported},
        // The last used page must be the last page of the image's own device code.
        RefusedCase{"PastItsDevicesLastPage", ImageText({9}, 124, 0x83), 0x83, NotSupported},
        RefusedCase{"ShortOfItsDevicesLastPage", ImageText({9, 15}, 29, 0x83), 0x83,
                    NotSupported},
        RefusedCase{"Device81EndingOnPage62", ImageText({9}, 62, 0x81), 0x81, NotSupported},
        RefusedCase{"DeviceCode80", ImageText({9}, 62, 0x80), 0x80, NotRecognized},
        RefusedCase{"DeviceCode85", ImageText({9}, 124, 0x85), 0x85, NotRecognized},
        // The identity bytes left at their fill value.
        RefusedCase{"NoIdentity", ImageText({9, 124}, 0, 0), 0x84, NotRecognized},
        RefusedCase{"OtherDevice", ImageText({9}, 124, 0x84), 0x83, DoesNotMatch}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// Page 62 is the last page for device code 0x83, so this image passes every check.
TEST_F(LoadFirmwareImageTest, AcceptsAPage62ImageOnADevice83AndTakesItsIdentity) {
  Load(ImageText({9, 15}, 62, 0x83, 0x01, 0x07), 0x83);
  EXPECT_TRUE(alerts_.Boxes().empty());
  EXPECT_EQ(UpdateOk, 1);
  EXPECT_EQ(image_->DeviceCode, 0x83);
  EXPECT_EQ(image_->VersionHigh, 0x01);
  EXPECT_EQ(image_->VersionLow, 0x07);
  // 0x7DFB is 62 * 512 + 507, the device code's place; 0x7DFE, at 510 of that page, keeps the fill
  // value.
  EXPECT_EQ(image_->Data[0x7DFB], 0x83);
  EXPECT_EQ(image_->Data[0x7DFE], 0xFF);
  // 0x1E00 is 15 * 512, the one byte written on page 15; the byte after it stays 0xFF.
  EXPECT_EQ(image_->Data[0x1E00], 0x5A);
  EXPECT_EQ(image_->Data[0x1E01], 0xFF);
}

// An accepted load does not set UpdateOk, so a 0 left from before stays 0.
TEST_F(LoadFirmwareImageTest, KeepsUpdateOkAsItWasWhenAccepted) {
  UpdateOk = 0;
  Load(ImageText({9}, 124, 0x84), 0x84);
  EXPECT_TRUE(alerts_.Boxes().empty());
  EXPECT_EQ(UpdateOk, 0);
}

// The larger load in between writes more pages and another version, and none of it may survive
// into the next load. memcmp compares the whole struct byte for byte.
TEST_F(LoadFirmwareImageTest, StartsEveryLoadFromABlankImage) {
  const std::string small = ImageText({9}, 124, 0x84);
  Load(small, 0x84);
  const auto first = std::make_unique<FirmwareImage>(*image_);

  Load(ImageText({9, 10, 40, 100, 123}, 124, 0x84, 0x03, 0x00), 0x84);
  Load(small, 0x84);
  EXPECT_EQ(std::memcmp(image_.get(), first.get(), sizeof(FirmwareImage)), 0);
  EXPECT_TRUE(alerts_.Boxes().empty());
}

}  // namespace
}  // namespace nerova
