/*
 * Exercises the chained USB library, with libusb calls answered by FakeLibusb in front of a
 * virtual bus served by a ScriptedBusDevice, and checks two entry points against the machine's
 * real libusb. The chained test pins the index order (real devices before bus devices), that
 * writes reach only the side whose handle they use, and that a failed real listing still leaves
 * the bus devices counted. The real tests expect a bare machine: no accessory attached and an
 * empty bus directory. On it, counting gives zero and opening the updater's link fails with one
 * alert.
 */
#include "usb/default_usb_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libusb.h>
#include <stdlib.h>

#include <sstream>

#include "build_settings.h"
#include "devlink/device_link.h"
#include "platform/fake_clock.h"
#include "platform/recording_alerts.h"
#include "platform/usb_lock.h"
#include "tests/usb/fake_libusb.h"
#include "tests/usb/scripted_bus_device.h"
#include "tests/usb/temp_bus_directory.h"
#include "usb/chained_usb_library.h"
#include "usb/libusb_library.h"
#include "usb/virtual_bus_library.h"

namespace nerova {
namespace {

using ::testing::ElementsAre;

TEST(ChainedUsbLibrary, RealDevicesComeFirstThenTheBus) {
  TempBusDirectory temp;
  std::vector<std::vector<std::uint8_t>> busWrites;
  // The scripted device records each frame's payload before passing it to AcceptWrites, so
  // busWrites holds exactly what reached the bus.
  ScriptedBusDevice simulated(temp.Socket("sim.sock"), "ar5w2~", "Nerova Boot",
                              [&](BusConnection& connection, const Frame& frame) {
                                busWrites.push_back(frame.payload);
                                AcceptWrites(connection, frame);
                              });
  auto fake = std::make_shared<FakeLibusb>();
  fake->Attach(FakeLibusb::Accessory("2011", "Nerova"));
  std::ostringstream messages;
  // Both libraries report into the same stream; LibusbLibrary gets the ids FakeLibusb::Accessory
  // carries, so the attached accessory is counted.
  ChainedUsbLibrary usb(std::make_unique<LibusbLibrary>(fake, 0x10C4, 0xEA61, messages),
                        std::make_unique<VirtualBusLibrary>(temp.Path(), messages));

  std::uint32_t count = 0;
  ASSERT_EQ(usb.DeviceCount(count), UsbSuccess);
  // One device from each side: the fake accessory and the scripted bus device.
  ASSERT_EQ(count, 2u);
  DeviceStringBuffer serial = {};
  ASSERT_EQ(usb.DeviceString(0, serial, SerialNumberOption), UsbSuccess);
  EXPECT_STREQ(serial, "2011");
  ASSERT_EQ(usb.DeviceString(1, serial, SerialNumberOption), UsbSuccess);
  EXPECT_STREQ(serial, "ar5w2~");
  // Index 2 is one past the two counted devices.
  EXPECT_NE(usb.DeviceString(2, serial, SerialNumberOption), UsbSuccess);

  UsbHandle real = NoDevice;
  UsbHandle virtualDevice = NoDevice;
  ASSERT_EQ(usb.Open(0, real), UsbSuccess);
  ASSERT_EQ(usb.Open(1, virtualDevice), UsbSuccess);
  // The handles must differ, since each write below has to reach only the device its handle was
  // opened on.
  EXPECT_NE(real, virtualDevice);
  const std::uint8_t toReal = 0x01;
  const std::uint8_t toBus = 0x02;
  std::uint32_t written = 0;
  ASSERT_EQ(usb.Write(real, &toReal, 1, written), UsbSuccess);
  ASSERT_EQ(usb.Write(virtualDevice, &toBus, 1, written), UsbSuccess);
  EXPECT_THAT(fake->Outbound(), ElementsAre(ElementsAre(0x01)));
  EXPECT_THAT(busWrites, ElementsAre(ElementsAre(0x02)));
  EXPECT_EQ(usb.Close(real), UsbSuccess);
  EXPECT_EQ(usb.Close(virtualDevice), UsbSuccess);
  // A handle that is already closed is refused.
  EXPECT_NE(usb.Close(real), UsbSuccess);

  // Real devices that cannot be counted leave the bus's devices counted.
  fake->Fail("ListDevices", LIBUSB_ERROR_IO);
  ASSERT_EQ(usb.DeviceCount(count), UsbSuccess);
  ASSERT_EQ(count, 1u);
  ASSERT_EQ(usb.DeviceString(0, serial, SerialNumberOption), UsbSuccess);
  EXPECT_STREQ(serial, "ar5w2~");
}

// This machine has no accessory attached.
TEST(RealUsb, LibusbStartsAndCountsNoAccessory) {
  std::ostringstream messages;
  LibusbLibrary usb(std::make_shared<SystemLibusbCalls>(), settings::UsbVendorId,
                    settings::UsbProductId, messages);
  std::uint32_t count = 99;
  ASSERT_EQ(usb.DeviceCount(count), UsbSuccess) << messages.str();
  EXPECT_EQ(count, 0u);
}

TEST(RealUsb, TheUpdatersLinkFindsNoAccessory) {
  TempBusDirectory emptyBus;
  ::setenv("NEROVA_BUS_DIR", emptyBus.Path().c_str(), 1);
  const auto usb = MakeDefaultUsbLibrary();
  FakeClock clock;
  RecordingAlerts alerts;
  std::ostringstream debug;
  DeviceLink link(LinkContext{*usb, clock, alerts, debug, UpdaterProfile});
  // The lock is initialized before OpenLink and deleted after it.
  InitializeUsbLock();
  EXPECT_FALSE(OpenLink(link));
  DeleteUsbLock();
  EXPECT_EQ(link.handle, NoDevice);
  EXPECT_THAT(alerts.Texts(), ElementsAre("Error finding selected device!"));
  // The exact debug text the failed open is expected to leave.
  EXPECT_EQ(debug.str(), "0 0 ");
  ::unsetenv("NEROVA_BUS_DIR");
}

}  // namespace
}  // namespace nerova
