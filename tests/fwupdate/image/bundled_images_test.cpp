// The bundled demo images, checked against their plain files and against GNU
// objcopy's reading of those files.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fwupdate/image/carried_images.h"
#include "fwupdate/image/load_firmware_image.h"
#include "fwupdate/image/parse_hex_image.h"
#include "fwupdate/image/restore_image_text.h"
#include "fwupdate/image/text_substitution.h"
#include "fwupdate/update_context.h"
#include "platform/recording_alerts.h"

extern char** environ;

namespace nerova {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes `objcopy -I ihex -O binary` makes of a HEX file, gaps filled with 0xFF.
std::string ObjcopyBinary(const std::string& hexPath, const std::string& name) {
  const std::string out = ::testing::TempDir() + name + ".bin";
  std::vector<std::string> args = {NEROVA_OBJCOPY, "-I", "ihex", "-O", "binary",
                                   "--gap-fill", "0xFF", hexPath, out};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid;
  int status = -1;
  EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "objcopy " << hexPath;
  return ReadFile(out);
}

struct Bundled {
  const char* name;
  const CarriedImage& carried;
  const char* plainPath;
  std::size_t n;
  std::size_t storedLength;
  std::uint8_t versionHigh, versionLow;
  friend void PrintTo(const Bundled& b, std::ostream* os) { *os << b.name; }
};

class BundledImage : public ::testing::TestWithParam<Bundled> {
 protected:
  void SetUp() override {
    UpdateOk = 1;
    LoadFirmwareImage(GetParam().carried, 0x84, *image_, alerts_);
  }

  std::unique_ptr<FirmwareImage> image_ = std::make_unique<FirmwareImage>();
  RecordingAlerts alerts_;
};

TEST_P(BundledImage, IsStoredWithItsNAndRestoresToThePlainFile) {
  const Bundled& b = GetParam();
  EXPECT_EQ(b.carried.length, b.n);
  EXPECT_EQ(std::strlen(b.carried.text), b.storedLength);
  for (std::size_t i = 0; i < b.storedLength; ++i) {
    ASSERT_NE(StoredAlphabet.find(b.carried.text[i]), std::string_view::npos) << i;
  }
  std::vector<char> restored(b.carried.length);
  RestoreImageText(b.carried.text, restored);
  EXPECT_EQ(std::string(restored.begin(), restored.end()), ReadFile(b.plainPath));
}

TEST_P(BundledImage, LoadsOnTheSimulatedAccessoryWithItsIdentity) {
  const Bundled& b = GetParam();
  EXPECT_TRUE(alerts_.Boxes().empty());
  EXPECT_EQ(UpdateOk, 1);
  EXPECT_EQ(image_->DeviceCode, 0x84);
  EXPECT_EQ(image_->VersionHigh, b.versionHigh);
  EXPECT_EQ(image_->VersionLow, b.versionLow);
  EXPECT_EQ(image_->PageUsed[124], 1);
  EXPECT_EQ(image_->PageUsed[125], 0);
  EXPECT_EQ(std::count(image_->PageUsed, image_->PageUsed + 9, 1), 0);
  EXPECT_EQ(image_->PageUsed[9], 1);
  // The validation signature's two bytes carry no data.
  EXPECT_EQ(image_->Data[124 * 512 + 510], 0xFF);
  EXPECT_EQ(image_->Data[124 * 512 + 511], 0xFF);
}

TEST_P(BundledImage, EqualsWhatObjcopyMakesOfThePlainFile) {
  const Bundled& b = GetParam();
  const std::string binary = ObjcopyBinary(b.plainPath, b.name);
  // objcopy's dump starts at the lowest address, the first application page.
  ASSERT_LE(binary.size(), FlashImageSize - ImageWindowFirst);
  const auto* data = image_->Data;
  EXPECT_TRUE(std::equal(binary.begin(), binary.end(), data + ImageWindowFirst,
                         [](char c, std::uint8_t byte) {
                           return static_cast<std::uint8_t>(c) == byte;
                         }));
  EXPECT_TRUE(std::all_of(data + ImageWindowFirst + binary.size(), data + FlashImageSize,
                          [](std::uint8_t byte) { return byte == 0xFF; }));
  EXPECT_TRUE(std::all_of(data, data + ImageWindowFirst,
                          [](std::uint8_t byte) { return byte == 0xFF; }));
}

INSTANTIATE_TEST_SUITE_P(
    Editions, BundledImage,
    ::testing::Values(Bundled{"Current", CurrentCarriedImage, NEROVA_CURRENT_HEX, 17958,
                              17958, 0x02, 0x01},
                      Bundled{"Classic", ClassicCarriedImage, NEROVA_CLASSIC_HEX, 17948,
                              17951, 0x01, 0x09}),
    [](const ::testing::TestParamInfo<Bundled>& info) { return info.param.name; });

TEST(BundledImages, CurrentIsNewerThanClassicAndBothNewerThanTheAccessorysStart) {
  const auto version = [](const CarriedImage& carried) {
    auto image = std::make_unique<FirmwareImage>();
    RecordingAlerts alerts;
    LoadFirmwareImage(carried, 0x84, *image, alerts);
    return image->VersionHigh * 256 + image->VersionLow;
  };
  const int accessoryStart = 0x0100;
  EXPECT_GT(version(CurrentCarriedImage), version(ClassicCarriedImage));
  EXPECT_GT(version(ClassicCarriedImage), accessoryStart);
}

}  // namespace
}  // namespace nerova
