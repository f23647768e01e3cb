/*
 * Exercises OpenLink, CloseLink and CountDevices over a simulated bus for both link profiles.
 * Table-driven cases go through RunOpenCase, which builds a fresh LinkFixture, plants a stale
 * handle, applies the case's bus setup, and then checks the result, the warning boxes, the debug
 * text, which device ended up open, and that no bytes were sent to any device. The updater profile
 * also checks the global ApplicationFound, the information step's read count, and the serial the
 * link looked for, because only that profile has a bootloader branch. The EDID utility profile
 * opens only an application-mode accessory and shows fewer boxes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "link_fixture.h"

namespace nerova {
namespace {

using Texts = std::vector<std::string>;
using Setup = std::function<void(SimulatedBus&, StubInfoStep&)>;

// One accessory state per mode; each case adds copies of these to its bus.
const AccessoryState Application = MakeAccessoryState(AccessoryMode::Application);
const AccessoryState Bootloader = MakeAccessoryState(AccessoryMode::Bootloader);

struct OpenCase {
  const char* name;
  Setup setup;
  bool result;
  // Whether the open succeeded is judged by which device the bus reports as opened, not by the
  // handle value.
  int openedDevice;  // position on the bus, or -1
  Texts boxes;
  // The exact text written to the link's debug stream, such as "1 1 " from counting.
  std::string debug;
  int applicationFound;  // updaters only
  int infoReads;         // updaters only
};

void RunOpenCase(const LinkProfile& profile, const OpenCase& c) {
  SCOPED_TRACE(c.name);
  LinkFixture f(profile);
  // The handle is set without ever opening a device, so OpenLink must overwrite it without closing
  // it.
  f.link.handle = 77;  // forgotten, not closed
  c.setup(f.bus, f.info);

  EXPECT_EQ(OpenLink(f.link), c.result);
  EXPECT_EQ(f.Texts(), c.boxes);
  EXPECT_EQ(f.debug.str(), c.debug);
  if (c.openedDevice >= 0) {
    EXPECT_NE(f.link.handle, NoDevice);
    EXPECT_TRUE(f.bus.Device(c.openedDevice).Opened());
  } else {
    EXPECT_EQ(f.link.handle, NoDevice);
    EXPECT_FALSE(f.AnyDeviceOpen());
  }
  if (profile.bootloaderBranch) {
    EXPECT_EQ(ApplicationFound, c.applicationFound);
    EXPECT_EQ(f.info.reads, c.infoReads);
    // The sought serial is compared as the exact string stored in the link.
    EXPECT_STREQ(f.link.soughtSerial, "ar5w2~");
  }
  // Opening and counting send no bytes to any device.
  for (std::size_t i = 0; i < f.bus.Devices(); ++i) {
    EXPECT_TRUE(f.bus.Device(i).Transcript().empty());
  }
  f.ExpectBoxesSound();
}

TEST(OpenLinkUpdater, FindsOpensAndReportsAsTheUpdatersDo) {
  const OpenCase cases[] = {
      {"no device", [](auto&, auto&) {}, false, -1, {"Error finding selected device!"}, "0 0 ", 0, 0},
      {"bootloader", [](auto& bus, auto&) { bus.AddAccessory(Bootloader); }, true, 0, {}, "", 0, 1},
      {"application before bootloader",
       [](auto& bus, auto&) {
         bus.AddAccessory(Application);
         bus.AddAccessory(Bootloader);
       },
       true, 0, {}, "", 1, 0},
      {"another bootloader serial is passed over",
       [](auto& bus, auto&) {
         bus.AddForeignDevice("zz~");
         bus.AddAccessory(Bootloader);
       },
       true, 1, {}, "", 0, 1},
      {"unknown device first ends the search silently",
       [](auto& bus, auto&) {
         // A device with an unknown serial at the front stops the search with no box, unlike the
         // "zz~" serial above, which is passed over.
         bus.AddForeignDevice("USB-KEY");
         bus.AddAccessory(Bootloader);
       },
       false, -1, {}, "", 0, 0},
      {"longer serial matches no slot",
       [](auto& bus, auto&) { bus.AddForeignDevice("20110"); }, false, -1, {}, "", 0, 0},
      {"shorter serial matches no slot",
       [](auto& bus, auto&) { bus.AddForeignDevice("201"); }, false, -1, {}, "", 0, 0},
      {"empty serial matches the empty slot 1",
       [](auto& bus, auto&) { bus.AddForeignDevice(""); }, true, 0, {}, "", 1, 0},
      {"count fails",
       [](auto& bus, auto&) {
         bus.AddAccessory(Bootloader);
         bus.FailCall(UsbEntryPoint::DeviceCount, 1);
       },
       false, -1, {"Error checking number of devices!"}, "1 1 ", 0, 0},
      {"serial fetch fails",
       [](auto& bus, auto&) {
         bus.AddAccessory(Application).faults.failSerialFetch = true;
         bus.AddAccessory(Bootloader);
       },
       false, -1, {"Error retrieving serial string!"}, "", 0, 0},
      {"product string fails, then a fetch while counting",
       [](auto& bus, auto&) {
         bus.AddAccessory(Bootloader).faults.failProductFetch = true;
         // The third string fetch fails, so a serial fetch during counting fails after the product
         // string box has been shown.
         bus.FailCall(UsbEntryPoint::DeviceString, 3);
       },
       false, -1, {"Unable to retrive product string!", "Error retrieving serial string!"},
       "1 0 ", 0, 0},
      {"open fails",
       [](auto& bus, auto&) { bus.AddAccessory(Bootloader).faults.failOpen = true; }, false, -1,
       {"Unable to open handle to device!"}, "1 1 ", 0, 0},
      {"flush fails, then the close",
       [](auto& bus, auto&) {
         SimulatedAccessory& device = bus.AddAccessory(Application);
         device.faults.failFlush = true;
         device.faults.failClose = true;
       },
       false, -1, {"Unable to flush device bufers!", "Unable to close device handle!"}, "1 0 ", 1,
       0},
      {"information step fails",
       [](auto& bus, auto& info) {
         bus.AddAccessory(Bootloader);
         info.succeeds = false;
       },
       false, -1, {"Error reading device bootloader version", "Failed to read device info!"},
       "1 1 ", 0, 1},
  };
  for (const OpenCase& c : cases) RunOpenCase(UpdaterProfile, c);
}

TEST(OpenLinkEdidUtility, LooksOnlyForTheApplicationAndStaysSilent) {
  const OpenCase cases[] = {
      {"no device", [](auto&, auto&) {}, false, -1, {}, "", 0, 0},
      {"only a bootloader", [](auto& bus, auto&) { bus.AddAccessory(Bootloader); }, false, -1, {},
       "", 0, 0},
      {"passes over unknown devices and bootloaders",
       [](auto& bus, auto&) {
         bus.AddForeignDevice("USB-KEY");
         bus.AddAccessory(Bootloader);
         bus.AddAccessory(Application);
       },
       true, 2, {}, "", 0, 0},
      {"passes over a device whose serial cannot be fetched",
       [](auto& bus, auto&) {
         bus.AddAccessory(Application).faults.failSerialFetch = true;
         bus.AddAccessory(Application);
       },
       true, 1, {"Error retrieving serial string!"}, "", 0, 0},
      {"empty serial matches an empty slot",
       [](auto& bus, auto&) { bus.AddForeignDevice(""); }, true, 0, {}, "", 0, 0},
      {"count fails",
       [](auto& bus, auto&) {
         bus.AddAccessory(Application);
         bus.FailCall(UsbEntryPoint::DeviceCount, 1);
       },
       false, -1, {}, "", 0, 0},
      {"flush fails",
       [](auto& bus, auto&) { bus.AddAccessory(Application).faults.failFlush = true; }, false, -1,
       {"Unable to flush device bufers!"}, "", 0, 0},
  };
  for (const OpenCase& c : cases) RunOpenCase(EdidUtilityProfile, c);
}

TEST(OpenLinkEdidUtility, SlotZeroIsTheSerialTagNumber) {
  LinkFixture f(EdidUtilityProfile);
  // The global is changed to 7, so the accessory at position 0 is passed over and device 1, whose
  // serial is "7", is opened; the value is set back afterwards for later tests.
  SerialTagNumber = 7;
  f.bus.AddAccessory(Application);
  f.bus.AddForeignDevice("7");
  EXPECT_TRUE(OpenLink(f.link));
  EXPECT_TRUE(f.bus.Device(1).Opened());
  SerialTagNumber = 2011;
}

TEST(CloseLink, LeavesNoDeviceWhateverTheLibrarySays) {
  LinkFixture f(UpdaterProfile);
  SimulatedAccessory& device = f.bus.AddAccessory(Bootloader);
  ASSERT_TRUE(OpenLink(f.link));
  device.faults.failClose = true;
  // The failed close still leaves the link at NoDevice with one box.
  CloseLink(f.link);
  EXPECT_EQ(f.link.handle, NoDevice);
  EXPECT_EQ(f.Texts(), Texts{"Unable to close device handle!"});
  // A second close makes no library call and shows no box, but the last page is reset on both
  // calls, giving a count of 2.
  CloseLink(f.link);
  EXPECT_EQ(f.Texts().size(), 1u);
  EXPECT_EQ(f.bus.Calls(UsbEntryPoint::Close), 1u);
  EXPECT_EQ(f.info.lastPageResets, 2);
  f.ExpectBoxesSound();
}

TEST(CountDevices, WritesTheCountAndTheBootloadersAndGoesOnAfterAFailedFetch) {
  LinkFixture f(UpdaterProfile);
  f.bus.AddAccessory(Application);
  f.bus.AddAccessory(Bootloader);
  f.bus.AddForeignDevice("zz~").faults.failSerialFetch = true;
  f.bus.AddForeignDevice("~");
  // Counting continues after the third device's serial fetch fails, writing "4 2 " and showing one
  // box.
  CountDevices(f.link);
  EXPECT_EQ(f.link.deviceCount, 4u);
  EXPECT_EQ(f.debug.str(), "4 2 ");
  EXPECT_EQ(f.Texts(), Texts{"Error retrieving serial string!"});

  // With the count call failing, deviceCount becomes 0 and "0 0 " is appended to the debug text.
  f.bus.FailCall(UsbEntryPoint::DeviceCount, 2);
  CountDevices(f.link);
  EXPECT_EQ(f.link.deviceCount, 0u);
  EXPECT_EQ(f.debug.str(), "4 2 0 0 ");
  f.ExpectBoxesSound();
}

}  // namespace
}  // namespace nerova
