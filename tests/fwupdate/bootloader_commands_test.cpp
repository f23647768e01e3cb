/*
 * Tests the bootloader command functions against a simulated accessory on a simulated bus. They
 * check the exact bytes each command puts on the wire, how it judges the device's status or
 * information reply, and how it behaves with a silent device, a refused status, a failed queue
 * check, late replies or a closed link. The fixture attaches one accessory and opens it directly
 * with UsbOpen, skipping the link's own search. Table-driven tests build a fresh bus, context and
 * link for each case, so nothing carries over between cases. RecordingAlerts collects every alert
 * text so the tests can check exactly which messages were raised.
 */
#include "fwupdate/bootloader_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "accessory/simulated_bus.h"
#include "build_settings.h"
#include "devlink/locked_calls.h"
#include "fwupdate/classic/classic_edition.h"
#include "fwupdate/current/current_edition.h"
#include "fwupdate/page_crc.h"
#include "fwupdate/read_device_info.h"
#include "fwupdate/update_context.h"
#include "platform/fake_clock.h"
#include "platform/recording_alerts.h"

namespace nerova {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Bytes = std::vector<std::uint8_t>;

// The correct flash keys; tests that need writes to succeed unlock with these.
constexpr std::uint8_t Key1 = settings::FlashKey1;
constexpr std::uint8_t Key2 = settings::FlashKey2;
// The signature is split into bytes; WriteSignature sends the low byte first.
constexpr std::uint8_t SignatureLow = settings::ValidationSignature & 0xFF;
constexpr std::uint8_t SignatureHigh = settings::ValidationSignature >> 8;

// Builds an expected wire packet: a command header followed by length bytes taken from the image.
Bytes Concat(Bytes head, const std::uint8_t* data, std::size_t length) {
  head.insert(head.end(), data, data + length);
  return head;
}

class BootloaderCommandsTest : public ::testing::Test {
 protected:
  // Each reading of the clock moves it 1 ms, so a 100 ms wait costs no real time.
  FakeClock clock{0, 1};
  // The bus shares the fixture's fake clock, so the simulated device's timing follows that clock.
  SimulatedBus bus{clock};
  RecordingAlerts alerts;
  std::ostringstream debug;
  // Members are initialised in declaration order, and each of these is built from the ones above
  // it, so this order must stay as it is.
  LinkContext linkContext{bus, clock, alerts, debug, UpdaterProfile};
  DeviceLink link{linkContext};
  // Stays null until Attach is called.
  SimulatedAccessory* device = nullptr;
  DeviceInfo info{};
  FirmwareImage image{};

  BootloaderCommandsTest() {
    // (i >> 9) is the page number, since a page is 512 bytes. Adding it makes every page's
    // contents differ, so a CRC taken from the wrong page would not match. For example, byte 0 of
    // page 9 is (4608*13 + 9) mod 256 = 9.
    for (std::size_t i = 0; i < FlashImageSize; ++i) {
      image.Data[i] = static_cast<std::uint8_t>(i * 13 + (i >> 9));
    }
  }

  // Attaches the accessory and opens it, outside the link's own search.
  void Attach(AccessoryState state) {
    device = &bus.AddAccessory(std::move(state));
    std::uint32_t count = 0;
    // The device count is taken before opening index 0, as every attach in this file does.
    ASSERT_EQ(UsbDeviceCount(bus, count), UsbSuccess);
    ASSERT_EQ(UsbOpen(bus, 0, link.handle), UsbSuccess);
  }
  void AttachBootloader(std::uint8_t deviceCode = 0x84, std::uint16_t version = 0xFFFF) {
    Attach(MakeAccessoryState(AccessoryMode::Bootloader, deviceCode, version));
  }
  // Sets the flash keys and forgets that write.
  void Unlock() {
    ASSERT_TRUE(SetFlashKeys(link, Key1, Key2));
    // Clearing the transcript leaves only the bytes of the command under test.
    device->ClearTranscript();
  }
  Bytes FlashPage(std::uint8_t page) const {
    // Takes page bytes [page*PageSize, (page+1)*PageSize) from the device's flash.
    const auto& flash = device->State().flash;
    return Bytes(flash.begin() + page * PageSize, flash.begin() + (page + 1) * PageSize);
  }
  Bytes ImagePage(std::uint8_t page) const {
    return Bytes(image.Data + page * PageSize, image.Data + (page + 1) * PageSize);
  }
};

TEST_F(BootloaderCommandsTest, ReadDeviceInfoJudgesTheDeviceCode) {
  struct Case {
    std::uint8_t deviceCode;
    bool supported;
    std::uint8_t lastPage;  // 9 (left as it was) when not supported
  };
  // Codes 0x81 and 0x82 give last page 29, 0x83 gives 62 and 0x84 gives 124; 0x80 and 0x85 are
  // rejected.
  for (const Case& c : {Case{0x80, false, 9}, Case{0x81, true, 29}, Case{0x82, true, 29},
                        Case{0x83, true, 62}, Case{0x84, true, 124}, Case{0x85, false, 9}}) {
    SCOPED_TRACE(c.deviceCode);
    // A fresh bus for each case, so no earlier accessory is still attached.
    SimulatedBus caseBus(clock);
    LinkContext caseContext{caseBus, clock, alerts, debug, UpdaterProfile};
    DeviceLink caseLink(caseContext);
    SimulatedAccessory& accessory =
        caseBus.AddAccessory(MakeAccessoryState(AccessoryMode::Bootloader, c.deviceCode, 0x0506));
    std::uint32_t count = 0;
    ASSERT_EQ(UsbDeviceCount(caseBus, count), UsbSuccess);
    ASSERT_EQ(UsbOpen(caseBus, 0, caseLink.handle), UsbSuccess);
    // The fixture's alerts are shared across cases, so they are cleared before each judgement.
    alerts.Clear();
    DeviceInfo caseInfo{};
    caseInfo.LastPage = 9;

    bool replied = false;
    EXPECT_EQ(ReadDeviceInfo(caseLink, caseInfo, CurrentEdition, &replied), c.supported);
    EXPECT_TRUE(replied);
    // The information request is the single byte 0x00.
    EXPECT_THAT(accessory.Transcript(), ElementsAre(Bytes{0x00}));
    // These fields are filled even for unsupported codes: the reply is stored before the code is
    // judged.
    EXPECT_THAT(caseInfo.InfoPrefix, ElementsAre(0x4E, 0x42, 0x01, 0x02));
    EXPECT_EQ(caseInfo.AppVersionHigh, 0x05);
    EXPECT_EQ(caseInfo.AppVersionLow, 0x06);
    EXPECT_EQ(caseInfo.Signature, settings::ValidationSignature);
    EXPECT_EQ(caseInfo.DeviceCode, c.deviceCode);
    EXPECT_EQ(caseInfo.LastPage, c.lastPage);
    if (c.supported) {
      EXPECT_THAT(alerts.Texts(), IsEmpty());
    } else {
      EXPECT_THAT(alerts.Texts(),
                  ElementsAre("This device has a version of the bootloader firmware that is "
                              "incompatible with this bootloader software"));
    }
  }
}

TEST_F(BootloaderCommandsTest, TheLinkReadsIntoTheRunsRecordAndResetsLastPageOnClose) {
  bus.AddAccessory(MakeAccessoryState(AccessoryMode::Bootloader, 0x83, 0x0304));
  auto context = std::make_unique<UpdateContext>(linkContext, ClassicEdition);

  // OpenLink does its own search and stores the device's information in the run's record.
  ASSERT_TRUE(OpenLink(context->link));
  EXPECT_EQ(context->info.DeviceCode, 0x83);
  EXPECT_EQ(context->info.LastPage, 62);
  // The version 0x0304 prints as "3.4": each byte is shown in decimal.
  EXPECT_EQ(debug.str(), "Application Version: 3.4\n");

  CloseLink(context->link);
  EXPECT_EQ(context->link.handle, NoDevice);
  // Closing puts LastPage back to 9.
  EXPECT_EQ(context->info.LastPage, 9);
  EXPECT_THAT(alerts.Texts(), IsEmpty());
}

TEST_F(BootloaderCommandsTest, OnlyTheClassicEditionWritesTheApplicationVersion) {
  AttachBootloader(0x84, 0x020C);
  ASSERT_TRUE(ReadDeviceInfo(link, info, CurrentEdition));
  EXPECT_EQ(debug.str(), "");
  ASSERT_TRUE(ReadDeviceInfo(link, info, ClassicEdition));
  // 0x020C prints as "2.12", with the low byte 0x0C shown as 12.
  EXPECT_EQ(debug.str(), "Application Version: 2.12\n");
}

// Replies that come after their wait would otherwise shift every later reply: a
// page's CRC would be read from the bytes of the page before.
TEST_F(BootloaderCommandsTest, APageWhoseRepliesCameLateLeavesTheNextPageItsOwnCrc) {
  AttachBootloader();
  ASSERT_TRUE(SetFlashKeys(link, Key1, Key2));
  // A 150 ms latency outlasts the 100 ms wait. WritePage still returns true, but without a CRC.
  device->faults.replyLatencyMs = 150;
  DeviceCrc late{0x5555, false};
  EXPECT_TRUE(WritePage(link, 9, image.Data, late));
  EXPECT_FALSE(late.received);

  device->faults.replyLatencyMs = 0;
  DeviceCrc crc{0x5555, false};
  ASSERT_TRUE(WritePage(link, 10, image.Data, crc));
  EXPECT_TRUE(crc.received);
  EXPECT_EQ(crc.value, PageCrc16(image, 10));
  // The late bytes from page 9 are not counted against page 10.
  EXPECT_EQ(link.lateReplyBytes, 0u);
}

TEST_F(BootloaderCommandsTest, WithoutAReplyReadDeviceInfoJudgesTheEarlierOne) {
  AttachBootloader();
  device->faults.silent = true;
  bool replied = true;

  // With no reply, the judgement uses the DeviceCode already in info. That is 0 here, which is
  // unsupported and raises the incompatibility alert.
  EXPECT_FALSE(ReadDeviceInfo(link, info, CurrentEdition, &replied));
  EXPECT_FALSE(replied);
  EXPECT_THAT(alerts.Texts(),
              ElementsAre("This device has a version of the bootloader firmware that is "
                          "incompatible with this bootloader software"));

  // With 0x83 already stored, the same silent exchange succeeds and sets LastPage to 62.
  info.DeviceCode = 0x83;
  EXPECT_TRUE(ReadDeviceInfo(link, info, CurrentEdition, &replied));
  EXPECT_FALSE(replied);
  EXPECT_EQ(info.LastPage, 62);
}

TEST_F(BootloaderCommandsTest, AFailedQueueCheckFailsTheInformationStepWithItsOwnMessageOnly) {
  AttachBootloader();
  // Fails the next RxQueue call only. Just the read-error alert follows, with no incompatibility
  // alert after it.
  bus.FailCall(UsbEntryPoint::RxQueue, bus.Calls(UsbEntryPoint::RxQueue) + 1);
  EXPECT_FALSE(ReadDeviceInfo(link, info, CurrentEdition));
  EXPECT_THAT(alerts.Texts(), ElementsAre("Error reading device bootloader version"));
}

// Expected wire order: select (0x01, page), erase (0x02), then two 0x03 halves with index 0 and 1,
// each carrying 256 bytes. Page 9 starts at 9*512 = 0x1200.
TEST_F(BootloaderCommandsTest, WritePageErasesThenSendsBothHalvesAndGivesTheDeviceCrc) {
  AttachBootloader();
  Unlock();
  DeviceCrc crc;

  ASSERT_TRUE(WritePage(link, 9, image.Data, crc));

  EXPECT_THAT(device->Transcript(),
              ElementsAre(Bytes{0x01, 0x09}, Bytes{0x02},
                          Concat({0x03, 0x00}, image.Data + 0x1200, 256),
                          Concat({0x03, 0x01}, image.Data + 0x1300, 256)));
  EXPECT_EQ(FlashPage(9), ImagePage(9));
  ASSERT_TRUE(crc.received);
  // The host's CRC and the device's own agree, read high byte first.
  EXPECT_EQ(crc.value, PageCrc16(image, 9));
  EXPECT_THAT(alerts.Texts(), IsEmpty());
}

// The CRC of an all-zero page is 0. Changing the page's last byte changes its CRC but leaves page
// 10's unchanged.
TEST_F(BootloaderCommandsTest, PageCrcCoversTheWholePage) {
  FirmwareImage image{};
  EXPECT_EQ(PageCrc16(image, 9), 0);
  image.Data[9 * PageSize + PageSize - 1] = 1;
  EXPECT_NE(PageCrc16(image, 9), 0);
  EXPECT_EQ(PageCrc16(image, 10), 0);
}

TEST_F(BootloaderCommandsTest, ARefusedHalfEndsWritePageBeforeTheNextHalf) {
  AttachBootloader();
  Unlock();
  // The device answers status 1 to the first 0x03 command, so half 0 is refused.
  device->faults.statusFault = StatusFault{0x03, 1};
  DeviceCrc crc{0x4321, false};

  EXPECT_FALSE(WritePage(link, 9, image.Data, crc));
  EXPECT_THAT(device->Transcript(),
              ElementsAre(Bytes{0x01, 0x09}, Bytes{0x02},
                          Concat({0x03, 0x00}, image.Data + 0x1200, 256)));
  // A failed write leaves the caller's preset CRC value untouched.
  EXPECT_EQ(crc.value, 0x4321);
  EXPECT_FALSE(crc.received);
}

TEST_F(BootloaderCommandsTest, AFailedQueueCheckFailsWritePageYetTheNextHalfIsSent) {
  AttachBootloader();
  Unlock();
  // The selection and the erase take one queue check each; the third is half 0's.
  bus.FailCall(UsbEntryPoint::RxQueue, bus.Calls(UsbEntryPoint::RxQueue) + 3);
  DeviceCrc crc;

  // The failed queue check fails WritePage without stopping it: half 1 is still sent, and no alert
  // is raised.
  EXPECT_FALSE(WritePage(link, 9, image.Data, crc));
  EXPECT_THAT(device->Transcript(),
              ElementsAre(Bytes{0x01, 0x09}, Bytes{0x02},
                          Concat({0x03, 0x00}, image.Data + 0x1200, 256),
                          Concat({0x03, 0x01}, image.Data + 0x1300, 256)));
  EXPECT_THAT(alerts.Texts(), IsEmpty());
}

TEST_F(BootloaderCommandsTest, StatusCommandsSendTheirBytesAndJudgeTheStatus) {
  struct Case {
    const char* name;
    std::function<bool(DeviceLink&)> command;
    std::vector<Bytes> wire;
    std::optional<StatusFault> fault;
    bool result;
  };
  // Each case lists the command, the packets it must send, an optional status fault and the
  // expected result. Page 8 is refused by the device with no fault injected. A refused selection
  // means the erase byte is never sent.
  const std::vector<Case> cases = {
      {"keys", [](DeviceLink& l) { return SetFlashKeys(l, Key1, Key2); }, {{0x06, Key1, Key2}},
       {}, true},
      {"keys cleared", [](DeviceLink& l) { return SetFlashKeys(l, 0, 0); }, {{0x06, 0, 0}}, {},
       true},
      {"keys refused", [](DeviceLink& l) { return SetFlashKeys(l, 0x11, 0x22); },
       {{0x06, 0x11, 0x22}}, {}, false},
      {"signature", [](DeviceLink& l) { return WriteSignature(l); },
       {{0x07, SignatureLow, SignatureHigh}}, {}, true},
      {"signature answered 3", [](DeviceLink& l) { return WriteSignature(l); },
       {{0x07, SignatureLow, SignatureHigh}}, StatusFault{0x07, 3}, false},
      {"select", [](DeviceLink& l) { return SelectPage(l, 30); }, {{0x01, 30}}, {}, true},
      {"erase", [](DeviceLink& l) { return ErasePage(l, 30); }, {{0x01, 30}, {0x02}}, {}, true},
      {"erase of a refused selection", [](DeviceLink& l) { return ErasePage(l, 30); },
       {{0x01, 30}}, StatusFault{0x01, 2}, false},
      {"erase refused", [](DeviceLink& l) { return ErasePage(l, 30); }, {{0x01, 30}, {0x02}},
       StatusFault{0x02, 1}, false},
      {"erase of a protected page", [](DeviceLink& l) { return ErasePage(l, 8); },
       {{0x01, 8}, {0x02}}, {}, false},
      {"reset", [](DeviceLink& l) { return SendReset(l); }, {{0x05}}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedBus caseBus(clock);
    LinkContext caseContext{caseBus, clock, alerts, debug, UpdaterProfile};
    DeviceLink caseLink(caseContext);
    SimulatedAccessory& accessory =
        caseBus.AddAccessory(MakeAccessoryState(AccessoryMode::Bootloader, 0x84, 0xFFFF));
    std::uint32_t count = 0;
    ASSERT_EQ(UsbDeviceCount(caseBus, count), UsbSuccess);
    ASSERT_EQ(UsbOpen(caseBus, 0, caseLink.handle), UsbSuccess);
    // Every case but "keys refused" first unlocks with the correct keys, so the refused case is
    // sending the wrong keys to a locked device.
    if (c.name != std::string("keys refused")) {
      ASSERT_TRUE(SetFlashKeys(caseLink, Key1, Key2));
      accessory.ClearTranscript();
    }
    // The fault is set after the unlock, so the unlock itself is never affected.
    accessory.faults.statusFault = c.fault;

    EXPECT_EQ(c.command(caseLink), c.result);
    EXPECT_EQ(accessory.Transcript(), c.wire);
  }
  EXPECT_THAT(alerts.Texts(), IsEmpty());
}

// When no reply arrives, the status commands report success and GetInfo reports NoReply. The ten
// waits are: keys 1, select 1, erase 2, WritePage 4 (select, erase, two halves), signature 1 and
// GetInfo 1.
TEST_F(BootloaderCommandsTest, ASilentDeviceFailsNoCommandAndSendsNoCrc) {
  AttachBootloader();
  device->faults.silent = true;
  // A non-default code, so an unchanged info shows GetInfo wrote nothing.
  info.DeviceCode = 0x81;
  const DeviceInfo before = info;
  DeviceCrc crc{0x5555, false};

  const std::uint32_t start = clock.Now();
  EXPECT_TRUE(SetFlashKeys(link, Key1, Key2));
  EXPECT_TRUE(SelectPage(link, 9));
  EXPECT_TRUE(ErasePage(link, 9));
  EXPECT_TRUE(WritePage(link, 9, image.Data, crc));
  EXPECT_TRUE(WriteSignature(link));
  EXPECT_EQ(GetInfo(link, info), ExchangeOutcome::NoReply);

  EXPECT_EQ(crc.value, 0x5555);
  EXPECT_FALSE(crc.received);
  EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
  // Each of the ten waits ran its full 100 ms.
  EXPECT_GE(clock.Now() - start, 10u * 100u);
  EXPECT_THAT(alerts.Texts(), IsEmpty());
}

TEST_F(BootloaderCommandsTest, WithNoOpenDeviceNothingIsSent) {
  AttachBootloader();
  // Closing sets the handle to NoDevice, which every command below checks before sending.
  CloseLink(link);
  // The write count before the commands; it must not grow.
  const std::uint32_t writes = bus.Calls(UsbEntryPoint::Write);
  DeviceCrc crc;

  EXPECT_FALSE(SelectPage(link, 9));
  EXPECT_FALSE(ErasePage(link, 9));
  EXPECT_FALSE(WritePage(link, 9, image.Data, crc));
  EXPECT_FALSE(WriteSignature(link));
  EXPECT_FALSE(SendReset(link));
  EXPECT_FALSE(ReadDeviceInfo(link, info, CurrentEdition));
  EXPECT_EQ(GetInfo(link, info), ExchangeOutcome::Failed);

  EXPECT_EQ(bus.Calls(UsbEntryPoint::Write), writes);
  // Only GetInfo reports the missing device; ReadDeviceInfo stays silent.
  EXPECT_THAT(alerts.Texts(), ElementsAre("Invalid Device Handle"));
}

TEST_F(BootloaderCommandsTest, TheEnterBootloaderPacketRestartsTheApplicationIntoTheBootloader) {
  Attach(MakeAccessoryState(AccessoryMode::Application));
  EnterBootloaderPacketBytes packet;
  EnterBootloaderPacket(packet);

  // The packet is 6 header bytes, then 16 phrase bytes, then zeros up to 32 bytes.
  Bytes expected(settings::EnterBootloaderHeader, settings::EnterBootloaderHeader + 6);
  expected.insert(expected.end(), settings::EnterBootloaderPhrase,
                  settings::EnterBootloaderPhrase + 16);
  expected.resize(32, 0);
  EXPECT_EQ(Bytes(packet, packet + 32), expected);

  EXPECT_TRUE(SendEnterBootloader(link, packet));
  EXPECT_THAT(device->Transcript(), ElementsAre(expected));
  CloseLink(link);
  // After the link closes and 2000 ms pass, the accessory is back on the bus in bootloader mode.
  clock.Advance(2000);
  EXPECT_TRUE(device->OnBus());
  EXPECT_EQ(device->Mode(), AccessoryMode::Bootloader);
  EXPECT_THAT(alerts.Texts(), IsEmpty());
}

TEST_F(BootloaderCommandsTest, SendEnterBootloaderWaitsForAnAnswerButNeedsNone) {
  // An application that ignores the packet.
  device = &bus.AddForeignDevice(ApplicationSerial);
  std::uint32_t count = 0;
  ASSERT_EQ(UsbDeviceCount(bus, count), UsbSuccess);
  ASSERT_EQ(UsbOpen(bus, 0, link.handle), UsbSuccess);
  EnterBootloaderPacketBytes packet;
  EnterBootloaderPacket(packet);

  const std::uint32_t start = clock.Now();
  EXPECT_TRUE(SendEnterBootloader(link, packet));
  // Even without an answer, the send waits at least 100 ms and then succeeds.
  EXPECT_GE(clock.Now() - start, 100u);
  EXPECT_THAT(alerts.Texts(), IsEmpty());

  // A failed queue check is shown each time, the wait goes on, the send fails.
  bus.FailCall(UsbEntryPoint::RxQueue, bus.Calls(UsbEntryPoint::RxQueue) + 1, 2);
  EXPECT_FALSE(SendEnterBootloader(link, packet));
  EXPECT_THAT(alerts.Texts(), ElementsAre("Error Checking Queue", "Error Checking Queue"));
  // Two packets in all, one from each SendEnterBootloader call.
  EXPECT_EQ(device->Transcript().size(), 2u);
}

}  // namespace
}  // namespace nerova
