/*
 * Tests LibusbLibrary against FakeLibusb through its count, string, open, write, read, queue,
 * flush and close entry points. The fixture hands the library a shared FakeLibusb and keeps a raw
 * pointer to the same object. Through it a test scripts devices, packets and errors, then reads
 * back the fake's call log, outbound payloads and handle and reference counts. Received bytes come
 * in through bulk reads the library makes in the background, so tests poll RxQueue with a time
 * limit instead of checking once. The cases pin the order of libusb calls on open, flush and
 * close, and the zero-length packet rule for writes. They also cover how errors and unplugging
 * fail entry points, and the messages a denied access or failed start writes.
 */
#include "usb/libusb_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "tests/usb/fake_libusb.h"

namespace nerova {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The ids FakeLibusb::Accessory gives its devices, so the accessories the tests attach are
// counted.
constexpr std::uint16_t VendorId = 0x10C4;
constexpr std::uint16_t ProductId = 0xEA61;

class LibusbLibraryTest : public ::testing::Test {
 protected:
  LibusbLibraryTest() {
    // Built in the body, after fakeCalls and messages exist, since both are passed to it.
    library = std::make_unique<LibusbLibrary>(fakeCalls, VendorId, ProductId, messages);
  }

  // Counts and opens the device at index 0; the log starts after the open.
  UsbHandle OpenFirst() {
    // Every test counts before it opens a device by index.
    std::uint32_t count = 0;
    EXPECT_EQ(library->DeviceCount(count), UsbSuccess);
    UsbHandle handle = NoDevice;
    EXPECT_EQ(library->Open(0, handle), UsbSuccess);
    // ClearLog also empties the fake's outbound payloads, so later checks see only what follows
    // the open.
    fake->ClearLog();
    return handle;
  }

  // Polls the receive queue until `bytes` are queued; gives up after two seconds.
  bool AwaitQueued(UsbHandle handle, std::uint32_t bytes) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      std::uint32_t queued = 0;
      std::uint32_t status = 0;
      // The status out-value is ignored; only the queued byte count matters.
      if (library->RxQueue(handle, queued, status) == UsbSuccess && queued >= bytes) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  std::ostringstream messages;
  std::shared_ptr<FakeLibusb> fakeCalls = std::make_shared<FakeLibusb>();
  // A non-owning view for the tests' checks; fakeCalls keeps the object alive.
  FakeLibusb* fake = fakeCalls.get();
  std::unique_ptr<LibusbLibrary> library;
};

TEST_F(LibusbLibraryTest, CountsOnlyTheConfiguredIdsAndReadsTheirStrings) {
  // Foreign ids, so not counted; the serial-less accessory is counted but has no serial to read.
  fake->Attach({0x1234, 0x5678, "other", "Keyboard", {}});
  fake->Attach(FakeLibusb::Accessory("2011", "Nerova"));
  fake->Attach(FakeLibusb::Accessory("", "Nerova without serial"));

  std::uint32_t count = 0;
  ASSERT_EQ(library->DeviceCount(count), UsbSuccess);
  EXPECT_EQ(count, 2u);
  DeviceStringBuffer text = {};
  ASSERT_EQ(library->DeviceString(0, text, SerialNumberOption), UsbSuccess);
  EXPECT_STREQ(text, "2011");
  ASSERT_EQ(library->DeviceString(0, text, ProductStringOption), UsbSuccess);
  EXPECT_STREQ(text, "Nerova");
  // Option 1 is expected to be refused even on a device whose strings read fine.
  EXPECT_NE(library->DeviceString(0, text, 1), UsbSuccess);
  // Index 1 is the accessory without a serial: the fake lists it with string index 0, so the
  // serial read fails.
  EXPECT_NE(library->DeviceString(1, text, SerialNumberOption), UsbSuccess);
  // Index 2 is past the two counted devices.
  EXPECT_NE(library->DeviceString(2, text, SerialNumberOption), UsbSuccess);
  // Reading strings leaves no handle open.
  EXPECT_EQ(fake->OpenHandles(), 0);

  library.reset();
  // Destroying the library gives back every device reference taken by listing.
  EXPECT_EQ(fake->References(), 0);
}

TEST_F(LibusbLibraryTest, OpenAndCloseFollowTheDevicesRules) {
  // An interrupt endpoint first and the bulk pair at addresses of another chip family.
  fake->Attach({VendorId,
                ProductId,
                "2011",
                "Nerova",
                {{0x83, 0x03, 8}, {0x82, 0x02, 64}, {0x02, 0x02, 64}}});
  std::uint32_t count = 0;
  ASSERT_EQ(library->DeviceCount(count), UsbSuccess);
  UsbHandle handle = NoDevice;
  ASSERT_EQ(library->Open(0, handle), UsbSuccess);
  // No bulk endpoint address appears during the open; the write below shows which endpoints were
  // chosen.
  EXPECT_THAT(fake->Log(), ElementsAre("Open", "SetAutoDetach", "ClaimInterface 0",
                                       "ControlOut 40 02 0002 0000"));

  fake->ClearLog();
  const std::uint8_t request[3] = {1, 2, 3};
  std::uint32_t written = 0;
  ASSERT_EQ(library->Write(handle, request, 3, written), UsbSuccess);
  EXPECT_EQ(written, 3u);
  ASSERT_EQ(library->Flush(handle, 1, 1), UsbSuccess);
  ASSERT_EQ(library->Close(handle), UsbSuccess);
  // The write goes to OUT endpoint 02 taken from the descriptors, not 01. Flush sends the request
  // the fake treats as a flush, and Close sends another control request before releasing interface
  // 0 and closing.
  EXPECT_THAT(fake->Log(),
              ElementsAre("BulkOut 02 3", "ControlOut 40 02 0001 0000",
                          "ControlOut 40 02 0004 0000", "ReleaseInterface 0", "Close"));
  EXPECT_EQ(fake->OpenHandles(), 0);
  // A second close of the same handle fails.
  EXPECT_NE(library->Close(handle), UsbSuccess);
}

TEST_F(LibusbLibraryTest, WritesOfWholePacketsEndWithAZeroLengthPacket) {
  fake->Attach(FakeLibusb::Accessory("ar5w2~", "Nerova"));
  const UsbHandle handle = OpenFirst();
  const struct {
    std::uint32_t length;
    std::vector<std::size_t> transfers;
  } cases[] = {{1, {1}}, {63, {63}}, {64, {64, 0}}, {65, {65}}, {128, {128, 0}}};
  for (const auto& c : cases) {
    fake->ClearLog();
    const std::vector<std::uint8_t> bytes(c.length, 0x5A);
    std::uint32_t written = 0;
    ASSERT_EQ(library->Write(handle, bytes.data(), c.length, written), UsbSuccess);
    std::vector<std::size_t> sizes;
    for (const auto& transfer : fake->Outbound()) sizes.push_back(transfer.size());
    EXPECT_EQ(sizes, c.transfers) << "length " << c.length;
    // The data itself always goes out in a single transfer.
    EXPECT_EQ(fake->Outbound().front(), bytes);
  }
}

TEST_F(LibusbLibraryTest, ReceiveQueueKeepsArrivalOrderAndFlushDropsIt) {
  fake->Attach(FakeLibusb::Accessory("ar5w2~", "Nerova"));
  const UsbHandle handle = OpenFirst();
  fake->Deliver({1, 2, 3});
  fake->Deliver({4, 5});
  // 5 bytes is the two packets together.
  ASSERT_TRUE(AwaitQueued(handle, 5));

  std::uint8_t reply[8] = {};
  std::uint32_t got = 0;
  ASSERT_EQ(library->Read(handle, reply, 2, got), UsbSuccess);
  EXPECT_EQ(got, 2u);
  EXPECT_THAT(std::vector<std::uint8_t>(reply, reply + 2), ElementsAre(1, 2));
  std::uint32_t queued = 0;
  std::uint32_t status = 0;
  ASSERT_EQ(library->RxQueue(handle, queued, status), UsbSuccess);
  // 3 bytes left: the 3 from the first packet and the 4 and 5 from the second.
  EXPECT_EQ(queued, 3u);
  // Asking for more than is queued takes what there is after a short wait.
  ASSERT_EQ(library->Read(handle, reply, 8, got), UsbSuccess);
  EXPECT_EQ(got, 3u);
  // The read crosses the packet boundary, so packets are queued as one byte stream in arrival
  // order.
  EXPECT_THAT(std::vector<std::uint8_t>(reply, reply + 3), ElementsAre(3, 4, 5));

  fake->Deliver({9, 9});
  ASSERT_TRUE(AwaitQueued(handle, 2));
  ASSERT_EQ(library->Flush(handle, 1, 1), UsbSuccess);
  ASSERT_EQ(library->RxQueue(handle, queued, status), UsbSuccess);
  EXPECT_EQ(queued, 0u);
  // Only the flush request is logged, since bulk IN reads never are.
  EXPECT_THAT(fake->Log(), ElementsAre("ControlOut 40 02 0001 0000"));
}

// Every libusb error, met by any call an entry point makes, fails that entry point
// and leaves nothing open.
TEST_F(LibusbLibraryTest, EveryLibusbErrorFailsTheEntryPoint) {
  const int errors[] = {LIBUSB_ERROR_IO,          LIBUSB_ERROR_INVALID_PARAM, LIBUSB_ERROR_ACCESS,
                        LIBUSB_ERROR_NO_DEVICE,   LIBUSB_ERROR_NOT_FOUND,     LIBUSB_ERROR_BUSY,
                        LIBUSB_ERROR_TIMEOUT,     LIBUSB_ERROR_OVERFLOW,      LIBUSB_ERROR_PIPE,
                        LIBUSB_ERROR_INTERRUPTED, LIBUSB_ERROR_NO_MEM,        LIBUSB_ERROR_OTHER};
  enum class Entry { Count, Serial, Open, Write, Flush };
  const struct {
    const char* call;
    Entry entry;
  } cases[] = {{"ListDevices", Entry::Count},       {"Open", Entry::Serial},
               {"StringAscii", Entry::Serial},      {"Open", Entry::Open},
               {"InterfaceEndpoints", Entry::Open}, {"SetAutoDetach", Entry::Open},
               {"ClaimInterface", Entry::Open},     {"ControlOut", Entry::Open},
               {"BulkOut", Entry::Write},           {"ControlOut", Entry::Flush}};
  fake->Attach(FakeLibusb::Accessory("2011", "Nerova"));

  for (const auto& c : cases) {
    for (const int error : errors) {
      SCOPED_TRACE(std::string(c.call) + " " + libusb_error_name(error));
      // Clears errors left by the previous case so the setup below succeeds.
      fake->Heal();
      std::uint32_t count = 0;
      UsbHandle handle = NoDevice;
      const bool needsOpen = c.entry == Entry::Write || c.entry == Entry::Flush;
      if (c.entry != Entry::Count) {
        ASSERT_EQ(library->DeviceCount(count), UsbSuccess);
      }
      if (needsOpen) {
        ASSERT_EQ(library->Open(0, handle), UsbSuccess);
      }

      fake->Fail(c.call, error);
      DeviceStringBuffer text = {};
      std::uint32_t written = 0;
      const std::uint8_t byte = 0;
      UsbStatus status = UsbSuccess;
      switch (c.entry) {
        case Entry::Count:
          status = library->DeviceCount(count);
          break;
        case Entry::Serial:
          status = library->DeviceString(0, text, SerialNumberOption);
          break;
        case Entry::Open:
          status = library->Open(0, handle);
          break;
        case Entry::Write:
          status = library->Write(handle, &byte, 1, written);
          break;
        case Entry::Flush:
          status = library->Flush(handle, 1, 1);
          break;
      }
      EXPECT_NE(status, UsbSuccess);
      // Healed before closing, so the Close below is not itself failed by the injected error.
      fake->Heal();
      if (needsOpen) library->Close(handle);
      // Whichever call failed, nothing may stay open.
      EXPECT_EQ(fake->OpenHandles(), 0);
    }
  }
}

TEST_F(LibusbLibraryTest, UnpluggingKeepsTheQueuedBytesThenEveryCallFails) {
  fake->Attach(FakeLibusb::Accessory("ar5w2~", "Nerova"));
  const UsbHandle handle = OpenFirst();
  fake->Deliver({7, 8, 9});
  ASSERT_TRUE(AwaitQueued(handle, 3));
  // The bytes are queued before the unplug and stay readable after it.
  fake->Unplug();

  std::uint8_t reply[3] = {};
  std::uint32_t got = 0;
  ASSERT_EQ(library->Read(handle, reply, 3, got), UsbSuccess);
  EXPECT_EQ(got, 3u);
  EXPECT_THAT(reply, ElementsAre(7, 8, 9));

  std::uint32_t queued = 0;
  std::uint32_t status = 0;
  // Waits, at most two seconds, until the reader's failing read makes RxQueue fail.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (library->RxQueue(handle, queued, status) == UsbSuccess &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_NE(library->RxQueue(handle, queued, status), UsbSuccess);
  EXPECT_NE(library->Read(handle, reply, 1, got), UsbSuccess);
  std::uint32_t written = 0;
  EXPECT_NE(library->Write(handle, reply, 1, written), UsbSuccess);
  EXPECT_NE(library->Flush(handle, 1, 1), UsbSuccess);
  // The device being gone is no failure of the close itself, and it is sent nothing.
  fake->ClearLog();
  EXPECT_EQ(library->Close(handle), UsbSuccess);
  // With the device gone, Close sends no control request and releases no interface; only the
  // handle is closed.
  EXPECT_THAT(fake->Log(), ElementsAre("Close"));
  EXPECT_EQ(fake->OpenHandles(), 0);
}

// A device that restarts (after the reset or the enter-bootloader packet) may not
// answer the disable request; the close still succeeds.
TEST_F(LibusbLibraryTest, AnUnansweredDisableFailsNoClose) {
  fake->Attach(FakeLibusb::Accessory("ar5w2~", "Nerova"));
  const UsbHandle handle = OpenFirst();
  // Every control request now times out, including the one Close sends first.
  fake->Fail("ControlOut", LIBUSB_ERROR_TIMEOUT);
  EXPECT_EQ(library->Close(handle), UsbSuccess);
  EXPECT_EQ(fake->OpenHandles(), 0);
}

TEST_F(LibusbLibraryTest, AReadErrorFailsOneQueueCheckAndReadingGoesOn) {
  fake->Attach(FakeLibusb::Accessory("ar5w2~", "Nerova"));
  const struct {
    int error;
    bool clearsHalt;
  } cases[] = {{LIBUSB_ERROR_PIPE, true}, {LIBUSB_ERROR_OVERFLOW, false},
               {LIBUSB_ERROR_IO, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(libusb_error_name(c.error));
    const UsbHandle handle = OpenFirst();
    // Exactly one read fails, then reading continues.
    fake->FailOnce("BulkIn", c.error);
    std::uint32_t queued = 0;
    std::uint32_t status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Busy polls, with no sleep, until one queue check reports the read error.
    while (library->RxQueue(handle, queued, status) == UsbSuccess &&
           std::chrono::steady_clock::now() < end) {
    }
    EXPECT_LT(std::chrono::steady_clock::now(), end) << "no queue check failed";
    // The error is reported once; the next check succeeds.
    EXPECT_EQ(library->RxQueue(handle, queued, status), UsbSuccess);

    fake->Deliver({0x42});
    ASSERT_TRUE(AwaitQueued(handle, 1));
    std::uint8_t byte = 0;
    std::uint32_t got = 0;
    ASSERT_EQ(library->Read(handle, &byte, 1, got), UsbSuccess);
    EXPECT_EQ(byte, 0x42);
    const auto log = fake->Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "ClearHalt 81"), c.clearsHalt ? 1 : 0);
    // Each case's handle is closed before OpenFirst opens the next.
    EXPECT_EQ(library->Close(handle), UsbSuccess);
  }
}

TEST_F(LibusbLibraryTest, BytesInFlightDuringAFlushAreNotTakenForALaterReply) {
  fake->Attach(FakeLibusb::Accessory("ar5w2~", "Nerova"));
  const UsbHandle handle = OpenFirst();
  // The packet stays in flight for 50 ms after the reader takes it.
  fake->Deliver({1, 2}, 50);
  while (fake->Undelivered() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(library->Flush(handle, 1, 1), UsbSuccess);
  // 80 ms outlasts the 50 ms in flight, so the packet has reached the library by now and must have
  // been discarded.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  std::uint32_t queued = 0;
  std::uint32_t status = 0;
  ASSERT_EQ(library->RxQueue(handle, queued, status), UsbSuccess);
  EXPECT_EQ(queued, 0u);
}

TEST_F(LibusbLibraryTest, DeniedAccessAndAFailedListingAreTold) {
  fake->Attach(FakeLibusb::Accessory("2011", "Nerova"));
  std::uint32_t count = 0;
  ASSERT_EQ(library->DeviceCount(count), UsbSuccess);
  fake->Fail("Open", LIBUSB_ERROR_ACCESS);
  DeviceStringBuffer text = {};
  // DeviceString opens the device, so denied access fails both string reads as well as Open.
  EXPECT_NE(library->DeviceString(0, text, SerialNumberOption), UsbSuccess);
  EXPECT_NE(library->DeviceString(0, text, ProductStringOption), UsbSuccess);
  UsbHandle handle = NoDevice;
  EXPECT_NE(library->Open(0, handle), UsbSuccess);
  // Three failed calls leave exactly one message; its numbers match the fake's listing entry for
  // the first device.
  EXPECT_EQ(messages.str(),
            "nerova: access to USB device 10c4:ea61 on bus 001 device 002 was denied: install "
            "the udev rule and replug the accessory (README, \"Real hardware on Linux\")\n");

  fake->Heal();
  fake->Fail("ListDevices", LIBUSB_ERROR_IO);
  messages.str("");
  EXPECT_NE(library->DeviceCount(count), UsbSuccess);
  // The listing failure names the libusb error.
  EXPECT_THAT(messages.str(), HasSubstr("the USB devices cannot be listed (LIBUSB_ERROR_IO)"));
}

TEST_F(LibusbLibraryTest, ClosingWithTheDeviceOpenShutsItDown) {
  fake->Attach(FakeLibusb::Accessory("2011", "Nerova"));
  // The handle is left open for the destructor.
  OpenFirst();
  library.reset();
  // Destruction takes the device down with the control request, interface release and close that
  // Close sends.
  EXPECT_THAT(fake->Log(),
              ElementsAre("ControlOut 40 02 0004 0000", "ReleaseInterface 0", "Close"));
  EXPECT_EQ(fake->OpenHandles(), 0);
  EXPECT_EQ(fake->References(), 0);
}

TEST(LibusbLibraryStart, AFailedStartIsToldAndCountsFail) {
  auto calls = std::make_shared<FakeLibusb>();
  calls->Fail("Init", LIBUSB_ERROR_ACCESS);
  std::ostringstream messages;
  LibusbLibrary library(calls, VendorId, ProductId, messages);
  std::uint32_t count = 0;
  // The failed start surfaces as a failed count, not as a failure of the constructor.
  EXPECT_NE(library.DeviceCount(count), UsbSuccess);
  EXPECT_THAT(messages.str(), HasSubstr("libusb failed to start"));
}

}  // namespace
}  // namespace nerova
