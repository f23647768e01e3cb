/*
 * Checks that the context form of LoadFirmwareImage matches the direct form. It gives the same
 * alerts, the same UpdateOk and the same image bytes as a direct call with the edition's bundled
 * image and the context's info.DeviceCode. The USB mock is strict and sets no expectations, so any
 * call that reaches the device fails the test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "fwupdate/current/current_edition.h"
#include "fwupdate/image/load_firmware_image.h"
#include "fwupdate/update_context.h"
#include "platform/fake_clock.h"
#include "platform/recording_alerts.h"

namespace nerova {
namespace {

// The image stage never reaches the device.
class UntouchedUsb : public UsbLibrary {
 public:
  MOCK_METHOD(UsbStatus, DeviceCount, (std::uint32_t&), (override));
  MOCK_METHOD(UsbStatus, DeviceString, (std::uint32_t, char*, std::uint32_t), (override));
  MOCK_METHOD(UsbStatus, Open, (std::uint32_t, UsbHandle&), (override));
  MOCK_METHOD(UsbStatus, Close, (UsbHandle), (override));
  MOCK_METHOD(UsbStatus, Read, (UsbHandle, std::uint8_t*, std::uint32_t, std::uint32_t&),
              (override));
  MOCK_METHOD(UsbStatus, Write,
              (UsbHandle, const std::uint8_t*, std::uint32_t, std::uint32_t&), (override));
  MOCK_METHOD(UsbStatus, Flush, (UsbHandle, std::uint8_t, std::uint8_t), (override));
  MOCK_METHOD(UsbStatus, RxQueue, (UsbHandle, std::uint32_t&, std::uint32_t&), (override));
};

TEST(LoadFirmwareImageFromContext, LoadsTheEditionsImageAgainstTheOpenedDevice) {
  ::testing::StrictMock<UntouchedUsb> usb;
  FakeClock clock;
  RecordingAlerts alerts;
  std::ostringstream debug;
  // UpdaterProfile is passed through unchanged; the image stage is expected not to use the link's
  // USB or clock.
  const LinkContext link{usb, clock, alerts, debug, UpdaterProfile};
  auto context = std::make_unique<UpdateContext>(link, CurrentEdition);
  auto expected = std::make_unique<FirmwareImage>();

  // The accessory's own code, then one the bundled image does not name.
  for (std::uint8_t deviceCode : {0x84, 0x81}) {
    RecordingAlerts expectedAlerts;
    UpdateOk = 1;
    // The reference run uses its own alerts and image, and UpdateOk is read at once because both
    // runs write the same global.
    LoadFirmwareImage(CurrentEdition.image, deviceCode, *expected, expectedAlerts);
    const std::uint8_t expectedUpdateOk = UpdateOk;

    // Clearing the recorded alerts keeps the first code's boxes out of the second code's
    // comparison.
    alerts.Clear();
    UpdateOk = 1;
    context->info.DeviceCode = deviceCode;
    LoadFirmwareImage(*context);
    EXPECT_EQ(alerts.Boxes(), expectedAlerts.Boxes());
    EXPECT_EQ(UpdateOk, expectedUpdateOk);
    // The context's image is compared whole, so any field the context form sets differently fails
    // the test.
    EXPECT_EQ(std::memcmp(&context->image, expected.get(), sizeof(FirmwareImage)), 0);
  }
}

}  // namespace
}  // namespace nerova
