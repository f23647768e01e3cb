/*
 * Drives an accessory in bootloader mode: the information reply built from flash; erase and
 * half-page writes gated by the flash keys and by the page range of each device code; the page CRC
 * after the second half; clearing and refusing keys; signature byte order; reset choosing the mode
 * by the signature; and ignored malformed requests. Then the accessory's fault hooks: shortened,
 * padded, replaced or silent replies, latency across the clock's 32-bit wrap, a late reply holding
 * back the ones behind it, and power loss at once or after a page.
 */
#include <gtest/gtest.h>

#include "platform/crc16_kermit.h"
#include "accessory_driver.h"
#include "build_settings.h"
#include "devlink/serial_tags.h"

namespace nerova {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t Key1 = settings::FlashKey1;
constexpr std::uint8_t Key2 = settings::FlashKey2;
constexpr std::uint16_t Signature = settings::ValidationSignature;

// Builds a 258-byte half write: opcode 0x03, the half index, then 256 bytes seed, seed + 3, seed +
// 6 and so on, wrapping at 256, so each half is reproducible from its seed.
Bytes Half(std::uint8_t half, std::uint8_t seed) {
  Bytes request = {0x03, half};
  for (int i = 0; i < 256; ++i) request.push_back(static_cast<std::uint8_t>(seed + i * 3));
  return request;
}

// Defaults to device code 0x84 and version 0xFFFF, an erased unsealed application; UnlockFlash
// sends both keys in order and expects status 0.
struct Bootloader : AccessoryDriver {
  explicit Bootloader(std::uint8_t deviceCode = 0x84, std::uint16_t version = 0xFFFF)
      : AccessoryDriver(MakeAccessoryState(AccessoryMode::Bootloader, deviceCode, version)) {}
  void UnlockFlash() { EXPECT_EQ(Send({0x06, Key1, Key2}), Bytes{0x00}); }
};

TEST(BootloaderMode, InformationReplyFollowsTheFlash) {
  Bootloader sealed(0x83, 0x0506);
  EXPECT_EQ(sealed.device.Serial(), BootloaderSerial);
  // For version 0x0506 the reply carries 0x05 then 0x06, the signature high byte first, then the
  // device code; the empty accessory reports 0xFF in all four version and signature bytes.
  EXPECT_EQ(sealed.Send({0x00}),
            (Bytes{0x4E, 0x42, 0x01, 0x02, 0x05, 0x06, Signature >> 8, Signature & 0xFF, 0x83}));
  Bootloader empty(0x80);
  EXPECT_EQ(empty.Send({0x00}), (Bytes{0x4E, 0x42, 0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x80}));
}

TEST(BootloaderMode, EraseAndWriteNeedTheKeysAndAnApplicationPage) {
  struct Case {
    std::uint8_t deviceCode;
    Bytes keys;  // empty: none sent
    std::uint8_t page;
    std::uint8_t status;
  };
  // For 0x84 pages 9 through 124 are accepted, while 0, 8 and 125 (one past AccessoryLastPage) are
  // refused; a wrong second key counts as no keys; the other codes stop at their own last pages,
  // 29 and 62.
  const Case cases[] = {
      {0x84, {}, 9, StatusKeysNotSet},
      {0x84, {0x06, Key1, 0x00}, 9, StatusKeysNotSet},
      {0x84, {0x06, Key1, Key2}, 8, StatusPageRefused},
      {0x84, {0x06, Key1, Key2}, 0, StatusPageRefused},
      {0x84, {0x06, Key1, Key2}, 9, StatusOk},
      {0x84, {0x06, Key1, Key2}, 124, StatusOk},
      {0x84, {0x06, Key1, Key2}, 125, StatusPageRefused},
      {0x81, {0x06, Key1, Key2}, 29, StatusOk},
      {0x82, {0x06, Key1, Key2}, 30, StatusPageRefused},
      {0x83, {0x06, Key1, Key2}, 62, StatusOk},
      {0x83, {0x06, Key1, Key2}, 63, StatusPageRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.deviceCode) << " page " << std::dec
                                    << int(c.page) << " keys " << c.keys.size());
    Bootloader bootloader(c.deviceCode, 0x0100);
    if (!c.keys.empty()) bootloader.Send(c.keys);
    const AccessoryState before = bootloader.device.State();
    // Choosing the page always answers 0, even for a page refused later, so the refusal shows only
    // at erase and write.
    EXPECT_EQ(bootloader.Send({0x01, c.page}), Bytes{0x00});
    EXPECT_EQ(bootloader.Send({0x02}), Bytes{c.status});
    const Bytes half = bootloader.Send(Half(0, 1));
    // A half write answers two bytes, both the status, so a refused write gives the status twice.
    EXPECT_EQ(half, (Bytes{c.status, c.status}));
    const std::uint8_t* page = bootloader.device.State().flash.data() + c.page * 512;
    if (c.status == StatusOk) {
      EXPECT_EQ(page[0], 1);
      // Byte 0 is the first data byte of Half(0, 1), seed 1; byte 256 is still erased since half 1
      // was never sent.
      EXPECT_EQ(page[256], 0xFF);  // erased, half 1 not yet written
    } else {
      EXPECT_EQ(bootloader.device.State(), before);
    }
  }
}

TEST(BootloaderMode, SecondHalfIsAnsweredWithThePageCrcHighByteFirst) {
  Bootloader bootloader;
  bootloader.UnlockFlash();
  bootloader.Send({0x01, 40});
  bootloader.Send({0x02});
  const Bytes half0 = Half(0, 7);
  const Bytes half1 = Half(1, 99);
  // The first half answers two zero bytes; the second adds the CRC-16/Kermit of the whole 512-byte
  // page, taken over both halves' data without their opcode and index bytes, high byte first.
  EXPECT_EQ(bootloader.Send(half0), (Bytes{0x00, 0x00}));
  const Bytes reply = bootloader.Send(half1);

  Bytes page(half0.begin() + 2, half0.end());
  page.insert(page.end(), half1.begin() + 2, half1.end());
  const std::uint16_t crc = Crc16Kermit(page);
  EXPECT_EQ(reply, (Bytes{0x00, 0x00, std::uint8_t(crc >> 8), std::uint8_t(crc & 0xFF)}));
  const auto& flash = bootloader.device.State().flash;
  // Page 40 spans bytes 20480 to 20991 and must equal both halves in order.
  EXPECT_EQ(Bytes(flash.begin() + 40 * 512, flash.begin() + 41 * 512), page);
}

TEST(BootloaderMode, KeysZeroClearThemAndWrongKeysAreRefused) {
  Bootloader bootloader;
  bootloader.UnlockFlash();
  EXPECT_TRUE(bootloader.device.FlashKeysSet());
  // Zero keys answer OK yet clear the keys, so the signature write after them is refused; keys
  // sent in swapped order are a bad request and leave them unset.
  EXPECT_EQ(bootloader.Send({0x06, 0x00, 0x00}), Bytes{0x00});
  EXPECT_FALSE(bootloader.device.FlashKeysSet());
  EXPECT_EQ(bootloader.Send({0x07, Signature & 0xFF, Signature >> 8}), Bytes{StatusKeysNotSet});
  EXPECT_EQ(bootloader.Send({0x06, Key2, Key1}), Bytes{StatusBadRequest});
  EXPECT_FALSE(bootloader.device.FlashKeysSet());
}

TEST(BootloaderMode, SignatureIsStoredLowByteFirstAndReportedHighByteFirst) {
  Bootloader bootloader(0x81, 0xFFFF);
  bootloader.UnlockFlash();
  // 0x1234 is sent and stored low byte first at the end of page 29, the last page for 0x81, yet
  // the information reply gives 0x12 then 0x34.
  EXPECT_EQ(bootloader.Send({0x07, 0x34, 0x12}), Bytes{0x00});
  EXPECT_EQ(bootloader.device.State().flash[29 * 512 + 510], 0x34);
  EXPECT_EQ(bootloader.device.State().flash[29 * 512 + 511], 0x12);
  const Bytes info = bootloader.Send({0x00});
  EXPECT_EQ(info[6], 0x12);
  EXPECT_EQ(info[7], 0x34);
}

TEST(BootloaderMode, ResetStartsTheApplicationOnlyWithAValidSignature) {
  struct Case {
    std::uint16_t signature;
    AccessoryMode after;
    const char* serial;
  };
  // Only the exact ValidationSignature starts the application; one flipped bit or the erased
  // 0xFFFF keeps the bootloader, and reset clears the keys in every case.
  const Case cases[] = {{Signature, AccessoryMode::Application, "2011"},
                        {static_cast<std::uint16_t>(Signature ^ 1), AccessoryMode::Bootloader,
                         BootloaderSerial},
                        {0xFFFF, AccessoryMode::Bootloader, BootloaderSerial}};
  for (const Case& c : cases) {
    Bootloader bootloader;
    bootloader.UnlockFlash();
    bootloader.Send({0x07, std::uint8_t(c.signature & 0xFF), std::uint8_t(c.signature >> 8)});
    // Reset answers nothing and the accessory is off the bus until 500 ms pass.
    EXPECT_TRUE(bootloader.Send({0x05}).empty());
    EXPECT_FALSE(bootloader.device.OnBus());
    bootloader.clock.Advance(500);
    EXPECT_TRUE(bootloader.device.OnBus());
    EXPECT_EQ(bootloader.device.Mode(), c.after);
    EXPECT_EQ(bootloader.device.Serial(), c.serial);
    EXPECT_FALSE(bootloader.device.FlashKeysSet());
  }
}

TEST(BootloaderMode, RequestsOfWrongLengthOrUnknownOpcodeAreIgnored) {
  Bootloader bootloader;
  // An unknown opcode, information with an extra byte, page choice without a page, and a half
  // write with no data: each is ignored, counted, and still recorded in the transcript.
  for (const Bytes& request : {Bytes{0x04}, Bytes{0x00, 0x00}, Bytes{0x01}, Bytes{0x03, 0x00}}) {
    EXPECT_TRUE(bootloader.Send(request).empty());
  }
  EXPECT_EQ(bootloader.device.Counters().ignoredRequests, 4u);
  EXPECT_EQ(bootloader.device.Transcript().size(), 4u);
}

TEST(AccessoryFaults, ShapeEveryReply) {
  Bootloader bootloader(0x84, 0x0102);
  // Five bytes keep the first five of the nine-byte information reply; the status fault then turns
  // the answer to the 0x01 request into 0x07.
  bootloader.device.faults.shortReply = 5;
  EXPECT_EQ(bootloader.Send({0x00}), (Bytes{0x4E, 0x42, 0x01, 0x02, 0x01}));
  bootloader.device.faults.shortReply.reset();
  bootloader.device.faults.extraReplyBytes = 2;
  EXPECT_EQ(bootloader.Send({0x01, 9}), (Bytes{0x00, ExtraReplyByte, ExtraReplyByte}));
  bootloader.device.faults.extraReplyBytes = 0;
  bootloader.device.faults.statusFault = StatusFault{0x01, 0x07};
  EXPECT_EQ(bootloader.Send({0x01, 9}), Bytes{0x07});
  bootloader.device.faults.statusFault.reset();
  bootloader.device.faults.silent = true;
  EXPECT_TRUE(bootloader.Send({0x00}).empty());
}

TEST(AccessoryFaults, LatencyHoldsRepliesBackAcrossTheCounterWrap) {
  AccessoryDriver driver(MakeAccessoryState(AccessoryMode::Bootloader));
  // 0xFFFFFFF0 is 16 ms before the 32-bit counter wraps, so the reply's due time, 40 ms later,
  // lies past the wrap; it still comes after exactly 40 ms, and afterwards no event is pending.
  driver.clock.Set(0xFFFFFFF0u);
  driver.device.faults.replyLatencyMs = 40;
  EXPECT_TRUE(driver.Send({0x01, 9}).empty());
  EXPECT_EQ(driver.device.MillisecondsToNextEvent(), 40u);
  driver.clock.Advance(39);
  EXPECT_TRUE(driver.Take().empty());
  driver.clock.Advance(1);
  EXPECT_EQ(driver.Take(), Bytes{0x00});
  EXPECT_EQ(driver.device.MillisecondsToNextEvent(), std::nullopt);
}

TEST(AccessoryFaults, ALateReplyHoldsBackTheRepliesAfterIt) {
  Bootloader bootloader(0x84, 0x0102);
  // The second reply is held 30 ms; the first comes at once, and the third, though not delayed
  // itself, waits behind the second, so both arrive together at 30 ms as 1 status byte plus 9
  // information bytes, 10 in all.
  bootloader.device.faults.lateReply = LateReply{2, 30};
  EXPECT_EQ(bootloader.Send({0x01, 9}), Bytes{0x00});
  EXPECT_TRUE(bootloader.Send({0x01, 10}).empty());
  EXPECT_TRUE(bootloader.Send({0x00}).empty());
  EXPECT_EQ(bootloader.device.MillisecondsToNextEvent(), 30u);
  bootloader.clock.Advance(29);
  EXPECT_TRUE(bootloader.Take().empty());
  bootloader.clock.Advance(1);
  const Bytes both = bootloader.Take();
  ASSERT_EQ(both.size(), 10u);
  EXPECT_EQ(both[0], 0x00);
  EXPECT_EQ(both[1], AccessoryInfoPrefix[0]);
  EXPECT_EQ(bootloader.device.Counters().replies, 3u);
  // Counted over the device's life: the same number never comes again.
  EXPECT_EQ(bootloader.Send({0x01, 9}), Bytes{0x00});
}

TEST(AccessoryFaults, PowerLostNowComesBackInTheModeTheFlashGives) {
  struct Case {
    AccessoryMode mode;
    std::uint16_t version;  // 0xFFFF: erased and unsealed
    AccessoryMode after;
  };
  // Latency keeps a reply in flight when power is lost; the accessory returns after 500 ms as the
  // application when version 0x0100 is stored, even from the bootloader, and as the bootloader
  // when erased, with a new session and the in-flight reply gone.
  for (const Case c : {Case{AccessoryMode::Application, 0x0100, AccessoryMode::Application},
                       Case{AccessoryMode::Bootloader, 0x0100, AccessoryMode::Application},
                       Case{AccessoryMode::Bootloader, 0xFFFF, AccessoryMode::Bootloader}}) {
    AccessoryDriver driver(MakeAccessoryState(c.mode, 0x84, c.version));
    driver.device.faults.replyLatencyMs = 10;
    driver.device.HostWrote(c.mode == AccessoryMode::Bootloader ? Bytes{0x00}
                                                                 : Bytes{0x02, 0, 0xB2, 0, 0, 0, 0, 0});
    const std::uint32_t session = driver.device.Session();
    driver.device.LosePower();
    EXPECT_FALSE(driver.device.OnBus());
    EXPECT_FALSE(driver.device.Opened());
    EXPECT_NE(driver.device.Session(), session);
    driver.clock.Advance(499);
    EXPECT_FALSE(driver.device.OnBus());
    driver.clock.Advance(1);
    EXPECT_TRUE(driver.device.OnBus());
    EXPECT_EQ(driver.device.Mode(), c.after);
    EXPECT_TRUE(driver.Take().empty());  // the reply in flight was lost
  }
}

TEST(AccessoryFaults, PowerLossAfterAPageKeepsTheFlashAndComesBackAsBootloader) {
  Bootloader bootloader(0x84, 0x0100);
  // Page 9 is written normally; after page 10's second half is answered with its four bytes the
  // accessory leaves the bus, keeps both halves of page 10 (seed 10 at offsets 0 and 256), and
  // returns as the bootloader despite version 0x0100.
  bootloader.device.faults.powerLossAfterPage = 10;
  bootloader.UnlockFlash();
  for (std::uint8_t page : {9, 10}) {
    bootloader.Send({0x01, page});
    bootloader.Send({0x02});
    bootloader.Send(Half(0, page));
    EXPECT_EQ(bootloader.Send(Half(1, page)).size(), 4u);
  }
  EXPECT_FALSE(bootloader.device.OnBus());
  EXPECT_EQ(bootloader.device.State().flash[10 * 512], 10);
  bootloader.clock.Advance(500);
  EXPECT_TRUE(bootloader.device.OnBus());
  EXPECT_EQ(bootloader.device.Mode(), AccessoryMode::Bootloader);
  EXPECT_EQ(bootloader.device.State().flash[10 * 512 + 256], 10);
}

}  // namespace
}  // namespace nerova
